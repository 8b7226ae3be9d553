// Per-diagram cost of the sequence, class, state, entity-relationship, Gantt, pie and chart renderers:
// Mermaid text to SVG (parse, layout, SVG), and on to PNG bytes, for a typical diagram of each
// type and a large one. Text measurement and Graphviz warm up in the first iterations, so the
// figures are warm times.

#include <benchmark/benchmark.h>

#include <string>

#include "quillo/mermaid/render.hpp"

namespace {

const char* const kSequence = R"(sequenceDiagram
    autonumber
    actor Customer
    participant Shop as Web Shop
    participant Pay as Payment Service
    participant Bank
    Customer->>+Shop: Place order
    Shop->>+Pay: Create payment request
    Pay->>Bank: Authorize card
    Bank-->>Pay: Authorization result
    alt Payment approved
        Pay-->>Shop: Payment confirmed
        Shop-->>Customer: Show receipt
    else Payment declined
        Pay-->>Shop: Payment failed
        Shop-->>Customer: Ask for another card
    end
    Note over Shop,Pay: Both sides log the outcome
    deactivate Pay
    deactivate Shop
)";

const char* const kClass = R"(classDiagram
    direction LR
    class Customer {
        +String name
        +register()
        +placeOrder() Order
    }
    class Order {
        +Date createdAt
        +List~OrderItem~ items
        +total() float
    }
    class OrderItem {
        +int quantity
    }
    class PaymentMethod {
        <<interface>>
        +authorize(float amount) bool
    }
    class CreditCard
    class GiftCard
    Customer "1" --> "0..*" Order : places
    Order "1" *-- "1..*" OrderItem : contains
    PaymentMethod <|.. CreditCard
    PaymentMethod <|.. GiftCard
    Order --> PaymentMethod : paid via
)";

const char* const kState = R"(stateDiagram-v2
    [*] --> Placed
    Placed --> Paid : payment received
    Placed --> Cancelled : customer cancels
    Paid --> Fulfilment
    state Fulfilment {
        [*] --> Packing
        Packing --> Shipped : handed to courier
        Shipped --> [*]
    }
    Fulfilment --> Delivered : courier confirms
    Delivered --> [*]
    Cancelled --> [*]
)";

const char* const kEr = R"(erDiagram
    CUSTOMER ||--o{ ORDER : places
    ORDER ||--|{ ORDER_ITEM : contains
    PRODUCT ||--o{ ORDER_ITEM : includes
    CUSTOMER {
        string id PK
        string email UK "Used for login"
    }
    ORDER {
        string id PK
        date orderDate
    }
    PRODUCT {
        string id PK
        float price
    }
)";

const char* const kGantt = R"(gantt
    title Website Redesign Project
    dateFormat YYYY-MM-DD
    excludes weekends
    section Discovery
        Stakeholder interviews :done, interviews, 2024-01-08, 5d
        Competitive analysis   :done, analysis, 2024-01-10, 4d
    section Design
        Wireframes             :active, wireframes, after interviews, 7d
        Visual design          :design, after wireframes, 10d
        Design sign-off        :milestone, after design, 0d
    section Development
        Frontend build         :crit, frontend, after design, 15d
        CMS integration        :cms, after wireframes, 12d
    section Launch
        QA testing             :qa, after frontend cms, 5d
        Go live                :milestone, after qa, 0d
)";

const char* const kPie = R"(pie showData title Where the workday goes
    "Focused work" : 210
    "Meetings" : 120
    "Email and chat" : 90
    "Breaks" : 45
)";

const char* const kXyChart = R"chart(xychart
    title "Sales Revenue"
    x-axis [jan, feb, mar, apr, may, jun, jul, aug, sep, oct, nov, dec]
    y-axis "Revenue (in $)" 4000 --> 11000
    bar [5000, 6000, 7500, 8200, 9500, 10500, 11000, 10200, 9200, 8500, 7000, 6000]
    line [5000, 6000, 7500, 8200, 9500, 10500, 11000, 10200, 9200, 8500, 7000, 6000]
)chart";

const char* const kSankey = R"chart(sankey-beta

Salary,Budget,3000
Freelance work,Budget,1200
Budget,Rent,1300
Budget,Groceries,600
Budget,Transport,250
Budget,Fun,350
Budget,Savings,1700
)chart";

const char* const kTreemap = R"chart(treemap-beta
"Storage Used"
    "Media":::warning
        "Videos": 120
        "Photos": 80
        "Music": 25
    "Documents"
        "Work": 35
        "Personal": 15
    "Apps": 60
    "System": 40

classDef warning fill:#f96,stroke:#333;
)chart";

const char* const kPacket = R"chart(packet
title TCP Packet
0-15: "Source Port"
16-31: "Destination Port"
32-63: "Sequence Number"
64-95: "Acknowledgment Number"
96-99: "Data Offset"
100-105: "Reserved"
106: "URG"
107: "ACK"
108: "PSH"
109: "RST"
110: "SYN"
111: "FIN"
112-127: "Window"
128-143: "Checksum"
144-159: "Urgent Pointer"
160-191: "(Options and Padding)"
)chart";

const char* const kQuadrant = R"chart(quadrantChart
    title Reach and engagement of campaigns
    x-axis Low Reach --> High Reach
    y-axis Low Engagement --> High Engagement
    quadrant-1 We should expand
    quadrant-2 Need to promote
    quadrant-3 Re-evaluate
    quadrant-4 May be improved
    Campaign A: [0.3, 0.6]
    Campaign B: [0.45, 0.23]
    Campaign C: [0.57, 0.69]
    Campaign D: [0.78, 0.34]
    Campaign E: [0.40, 0.34]
    Campaign F: [0.35, 0.78]
)chart";

std::string large_sequence() {
  std::string text = "sequenceDiagram\n";
  for (int i = 0; i < 500; ++i) text += "P" + std::to_string(i % 12) + "->>P" + std::to_string((i * 5 + 1) % 12) + ": message " + std::to_string(i) + "\n";
  return text;
}

std::string large_class() {
  std::string text = "classDiagram\n";
  for (int i = 0; i < 100; ++i) text += "C" + std::to_string(i / 2) + " <|-- C" + std::to_string(i + 1) + " : extends\n";
  return text;
}

std::string large_gantt() {
  std::string text = "gantt\ndateFormat YYYY-MM-DD\nsection Work\nfirst :t0, 2024-01-01, 1d\n";
  for (int i = 1; i < 1000; ++i) text += "task " + std::to_string(i) + " :t" + std::to_string(i) + ", after t" + std::to_string(i - 1) + ", 1d\n";
  return text;
}

void to_svg(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto svg = quillo::mermaid::render_svg(text);
    if (!svg) state.SkipWithError(svg.error().message().c_str());
    benchmark::DoNotOptimize(svg);
  }
}

void to_png(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto png = quillo::mermaid::render_png(text);
    if (!png) state.SkipWithError(png.error().full_chain().c_str());
    benchmark::DoNotOptimize(png);
  }
}

}  // namespace

BENCHMARK_CAPTURE(to_svg, sequence, std::string(kSequence))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, class, std::string(kClass))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, state, std::string(kState))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, er, std::string(kEr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, gantt, std::string(kGantt))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, pie, std::string(kPie))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, xychart, std::string(kXyChart))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, sankey, std::string(kSankey))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, treemap, std::string(kTreemap))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, packet, std::string(kPacket))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, quadrant, std::string(kQuadrant))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, sequence, std::string(kSequence))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, class, std::string(kClass))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, state, std::string(kState))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, er, std::string(kEr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, gantt, std::string(kGantt))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, pie, std::string(kPie))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, xychart, std::string(kXyChart))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, sankey, std::string(kSankey))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, treemap, std::string(kTreemap))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, packet, std::string(kPacket))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, quadrant, std::string(kQuadrant))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, sequence_500_messages, large_sequence())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, class_100_relations, large_class())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, gantt_1000_tasks, large_gantt())->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
