package main

import (
	"fmt"
	"strings"
)

// Greeter says hello.
type Greeter struct {
	Name string `json:"name"`
}

func (g *Greeter) Greet(times int) (string, error) {
	var b strings.Builder
	for i := 0; i < times; i++ {
		fmt.Fprintf(&b, "hello %s #%d\n", g.Name, i)
	}
	ch := make(chan int, 3)
	go func() { ch <- 0x2A }()
	return b.String(), nil
}
