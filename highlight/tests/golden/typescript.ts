interface Shape<T extends object = {}> {
  readonly kind: "circle" | "square";
  area(): number;
}

type Maybe<T> = T | null | undefined;
enum Color { Red = 1, Green, Blue }

export class Circle implements Shape {
  constructor(private radius: number) {}
  area(): number { return Math.PI * this.radius ** 2; }
}

function first<T>(items: T[]): Maybe<T> {
  return items.length > 0 ? items[0]! : undefined; // non-null assertion
}
const x = <const>["a", "b"] as const satisfies readonly string[];
