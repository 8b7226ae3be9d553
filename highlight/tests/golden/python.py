import os
from typing import Optional

@dataclass
class Point(Base):
    """A point in the plane."""
    x: int = 0

    def scale(self, factor: float) -> "Point":
        # keep the sign
        return Point(self.x * factor, f"{self.x!r:>10}")

async def main():
    values = [n ** 2 for n in range(10) if n % 2 == 0]
    print(r"\d+", b'\x00', None, True, 0x1F, 1_000.5e-3)
    lambda a, *args, **kw: a
