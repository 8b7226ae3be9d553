-- A small class
local Account = {}
Account.__index = Account

function Account.new(balance)
  return setmetatable({ balance = balance or 0 }, Account)
end

function Account:deposit(v)
  self.balance = self.balance + v
  print(("balance: %d"):format(self.balance), #self, nil, true)
end

--[[ long
comment ]]
local s = [[long string]]
for i = 1, 10, 2 do if i ~= 3 then goto continue end ::continue:: end
