<?php
declare(strict_types=1);

namespace App;

final class Greeter
{
    public function __construct(private string $name = "world") {}

    public function greet(int $times): string
    {
        $out = '';
        foreach (range(1, $times) as $i) {
            $out .= "Hello {$this->name} #$i\n";
        }
        return strtoupper($out) ?? null;
    }
}

echo (new Greeter())->greet(2);
?>
<p>Done: <?= htmlspecialchars($title) ?></p>
