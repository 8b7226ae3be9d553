package com.example;

import java.util.List;

/** Sums numbers. */
public final class Sum<T extends Number> implements Runnable {
    private static final long LIMIT = 10_000L;
    @Override
    public void run() {
        List<Integer> xs = List.of(1, 2, 3);
        int total = xs.stream().mapToInt(Integer::intValue).sum();
        System.out.printf("total=%d%n", total);
        var text = """
            a text block
            """;
        if (total > LIMIT || text.isEmpty()) throw new IllegalStateException("too big");
    }
}
