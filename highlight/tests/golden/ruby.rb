require 'json'

module Shop
  # An item in the cart
  class Item < Struct.new(:name, :price)
    attr_reader :tags

    def initialize(name, price = 0.0, **opts)
      super(name, price)
      @tags = opts.fetch(:tags, [])
    end

    def to_s = "#{name}: #{'%.2f' % price}"
  end
end

items = %w[apple pear].map { |n| Shop::Item.new(n, 1.5) }
puts items.select(&:tags).size if $DEBUG
puts /a+b/ =~ "caab" ? :yes : :no
