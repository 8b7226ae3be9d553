import React, { useState } from "react";

export function Counter({ start }: { start: number }) {
  const [count, setCount] = useState<number>(start);
  return (
    <div className="counter" onClick={() => setCount(count + 1)}>
      <span>{count > 10 ? "many" : count}</span>
      <Button disabled={false} label='reset' />
    </div>
  );
}
