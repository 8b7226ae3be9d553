// Fetch and print a user
import { readFile } from 'node:fs/promises';

const re = /ab+c/gi;
export default async function load(id = 42) {
  const user = await fetch(`/users/${id}?q=${encodeURIComponent("a b")}`);
  if (user?.name !== undefined && this.ready) {
    console.log(user.name.toUpperCase(), 0x1f, 3.14e10, NaN);
  }
  return new Map([[1, 'one']]);
}

class Box extends Base {
  #secret = null;
  static of(v) { return new Box(v); }
  get size() { return this.#secret?.length ?? 0; }
}
