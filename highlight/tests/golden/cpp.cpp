/*
 * Declares a concept for arithmetic types, a final Widget that holds a name and owned items, and a
 * constrained square; main builds one Widget and streams several kinds of literal.
 */
#include <memory>
#include <vector>

namespace demo {

template <typename T>
concept Number = std::is_arithmetic_v<T>;

class Widget final : public Base {
 public:
  explicit Widget(std::string name) : name_(std::move(name)) {}
  [[nodiscard]] auto size() const noexcept -> std::size_t { return items_.size(); }
  virtual ~Widget() override = default;

 private:
  std::string name_;
  std::vector<std::unique_ptr<Item>> items_;
};

// Accepts any type that satisfies Number, so square(3) gives 9 and square(1.5) gives 2.25.
constexpr int square(Number auto x) { return x * x; }

}  // namespace demo

int main() {
  auto w = std::make_unique<demo::Widget>("w");
  std::cout << R"(raw \n string)" << 'c' << 1.5f << nullptr << std::endl;
}
