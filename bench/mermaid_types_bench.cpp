// Per-diagram cost of the sequence, class, state, entity-relationship, requirement, C4, Gantt,
// pie, Wardley, event model, Ishikawa and block renderers: Mermaid text to SVG (parse, layout,
// SVG), and on to PNG bytes, for a typical diagram of each type and a large one. Text measurement
// and Graphviz warm up in the first iterations, so the figures are warm times.
// pie, Wardley, event model, Ishikawa, tree view, Venn, Kanban, radar and user journey renderers:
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

const char* const kRequirement = R"(requirementDiagram
    requirement rider_safety {
        id: 1
        text: Riders must be able to stop safely in all conditions.
        risk: high
        verifymethod: test
    }
    functionalRequirement brake_response {
        id: 1.1
        text: Brakes engage within 100 ms of lever pull.
        risk: medium
        verifymethod: test
    }
    performanceRequirement stopping_distance {
        id: 1.2
        text: Stop from 25 km/h within 4 m on dry pavement.
        risk: medium
        verifymethod: demonstration
    }
    element brake_controller {
        type: hardware
        docRef: specs/brake-controller
    }
    element road_test_suite {
        type: "test suite"
    }
    rider_safety - contains -> brake_response
    rider_safety - contains -> stopping_distance
    brake_controller - satisfies -> brake_response
    road_test_suite - verifies -> stopping_distance
)";

const char* const kC4 = R"(C4Container
    title Container diagram for Internet Banking System
    Person(customer, "Banking Customer", "A customer of the bank, with personal bank accounts")
    System_Ext(email_system, "E-Mail System", "The internal Microsoft Exchange system")
    Container_Boundary(c1, "Internet Banking") {
        Container(web_app, "Web Application", "JavaScript, React", "Delivers the static content and the SPA")
        Container(spa, "Single-Page App", "JavaScript, React", "Provides all banking functionality via the browser")
        Container(mobile_app, "Mobile App", "C#, Xamarin", "Provides a subset of banking functionality")
        ContainerDb(database, "Database", "SQL Database", "Stores user registration, hashed auth credentials, access logs")
        Container(backend_api, "API Application", "Java, Docker", "Provides banking functionality via JSON/HTTPS API")
    }
    Rel(customer, web_app, "Uses", "HTTPS")
    Rel(customer, spa, "Uses", "HTTPS")
    Rel(web_app, spa, "Delivers")
    Rel(spa, backend_api, "Makes API calls to", "JSON/HTTPS")
    Rel(mobile_app, backend_api, "Makes API calls to", "JSON/HTTPS")
    Rel(backend_api, database, "Reads from and writes to", "JDBC")
    Rel(backend_api, email_system, "Sends e-mails using", "SMTP")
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

const char* const kWardley = R"(wardley-beta
title Tea Shop
anchor Business [0.95, 0.63]
anchor Public [0.95, 0.78]
component Cup of Tea [0.79, 0.61] label [19, -4]
component Tea [0.63, 0.81] (buy)
component Hot Water [0.52, 0.80]
component Kettle [0.43, 0.35] (inertia)
component Power [0.10, 0.70] (market)
Business -> Cup of Tea
Public -> Cup of Tea
Cup of Tea +'serves'> Tea
Cup of Tea -> Hot Water
Hot Water -> Kettle
Kettle -> Power
evolve Kettle 0.62
pipeline Kettle {
  component Campfire Kettle [0.30]
  component Electric Kettle [0.53]
}
note "Standardising power allows Kettles to evolve faster" [0.30, 0.49]
annotations [0.10, 0.20]
annotation 1,[0.78, 0.82] "Customer touchpoints"
)";

const char* const kEventModeling = R"(eventmodeling
tf 01 ui CartUI
tf 02 cmd AddItem [[AddItem01]]
tf 03 evt ItemAdded [[ItemAdded]]
tf 04 rmo CartView ->> 03
rf 05 evt Warehouse.StockChanged
tf 06 pcr StockProcessor
tf 07 cmd UpdateAvailability { sku: string }
tf 08 evt Shop.AvailabilityUpdated

data AddItem01 {
  sku: 'SHIRT-M'
  quantity: 2
}

data ItemAdded {
  sku: string
  quantity: number
}
)";

const char* const kIshikawa = R"(ishikawa-beta
    Blurry Photo
    Process
        Out of focus
        Shutter speed too slow
        Protective film not removed
    User
        Shaky hands
    Equipment
        LENS
            Inappropriate lens
            Dirty lens
        SENSOR
            Damaged sensor
    Environment
        Subject moved too quickly
        Too dark
const char* const kTreeView = R"(treeView-beta
    my-project/
        src/
            components/
                Button.tsx
                Header.tsx
            App.tsx
        package.json
        README.md
)";

const char* const kVenn = R"(venn-beta
    title "Where our teams overlap"
    set FE["Frontend"]:18
        text fe1["React"]
        text fe2["CSS"]
    set BE["Backend"]:22
        text be1["Databases"]
    set OPS["Operations"]:10
    union FE,BE["Full-stack"]:8
    union BE,OPS:4
    union FE,OPS:2
    style FE fill:skyblue
)";

const char* const kKanban = R"(kanban
  todo[Todo]
    docs[Create documentation]
    blog[Write blog post about the new diagram]@{ priority: 'Low' }
  doing[In progress]
    renderer[Improve renderer for edge cases]@{ assigned: 'knsv', priority: 'High' }
  done[Done]
    grammar[Design grammar]@{ ticket: 2036, assigned: 'knsv' }
    db[Update DB function]@{ ticket: 2037, priority: 'Very High' }
)";

const char* const kRadar = R"(radar-beta
  title Restaurant Comparison
  axis food["Food Quality"], service["Service"], price["Price"]
  axis ambiance["Ambiance"]
  curve a["Restaurant A"]{4, 3, 2, 4}
  curve b["Restaurant B"]{3, 4, 3, 3}
  curve c["Restaurant C"]{2, 3, 4, 2}
  max 5
)";

const char* const kJourney = R"(journey
    title Ordering groceries online
    section Browse and select
      Search for items: 6: Customer
      Compare prices: 4: Customer
      Add to basket: 7: Customer
    section Checkout
      Choose delivery slot: 5: Customer
      Pay for order: 3: Customer
    section Fulfilment
      Pick items in store: 4: Store staff
      Deliver groceries: 5: Driver, Customer
)";

const char* const kArchitecture = R"(architecture-beta
    group frontend(cloud)[Frontend]
    group backend(cloud)[Backend]
    service web(internet)[Website] in frontend
    service mobile(internet)[Mobile App] in frontend
    service api(server)[API Server] in backend
    service auth(server)[Auth Service] in backend
    service db(database)[Database] in backend
    service files(disk)[File Storage] in backend
    junction fanout in backend
    web:R --> L:api
    mobile:R --> L:api
    api:R --> L:auth
    api:B --> T:db
    db:R -- L:files
    auth:B -- T:fanout
)";

const char* const kBlock = R"(block-beta
  columns 3
  user(("User")):3
  space:3
  ui["Web UI"] api["API Server"] db[("Database")]
  block:workers:3
    columns 4
    w1 w2 w3 w4
  end
  user --> ui
  ui --> api
  api -- "SQL" --> db
  api --> workers
  style user fill:#ffe0b2,stroke:#fb8c00
)";

const char* const kGit = R"(gitGraph
    commit id: "init"
    branch develop
    commit id: "login page"
    commit id: "search"
    checkout main
    merge develop tag: "v1.0.0"
    checkout develop
    commit id: "profile"
    checkout main
    branch hotfix
    commit id: "crash fix" type: HIGHLIGHT
    checkout main
    merge hotfix tag: "v1.0.1"
    checkout develop
    cherry-pick id: "crash fix"
    commit id: "dark mode"
    checkout main
    merge develop tag: "v1.1.0"
)";

std::string large_git() {
  std::string text = "gitGraph\n";
  for (int b = 0; b < 10; ++b) text += "branch b" + std::to_string(b) + "\ncheckout main\n";
  for (int i = 0; i < 500; ++i) {
    text += "checkout b" + std::to_string(i % 10) + "\ncommit\n";
    if (i % 7 == 6) text += "checkout main\ncommit\nmerge b" + std::to_string(i % 10) + "\n";
  }
  return text;
}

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

std::string large_wardley() {
  std::string text = "wardley-beta\n";
  for (int i = 0; i < 1000; ++i) {
    text += "component c" + std::to_string(i) + " [0." + std::to_string(i % 97 + 1) + ", 0." + std::to_string(i % 89 + 1) + "]\n";
    if (i > 0) text += "c" + std::to_string(i) + " -> c" + std::to_string(i / 2) + "\n";
  }
  return text;
}

std::string large_eventmodeling() {
  static const char* const kTypes[] = {" ui Screen", " cmd Do", " evt Done", " rmo View", " evt Stream.Seen"};
  std::string text = "eventmodeling\n";
  for (int i = 0; i < 500; ++i) text += "tf " + std::to_string(i % 1000) + kTypes[i % 5] + std::to_string(i) + "\n";
  return text;
}

std::string large_ishikawa() {
  std::string text = "ishikawa-beta\nEvent\n";
  for (int i = 0; i < 1000; ++i) text += std::string(2 + 2 * (i % 4), ' ') + "cause " + std::to_string(i) + "\n";
  return text;
}

std::string large_architecture() {
  std::string text = "architecture-beta\ngroup g\n";
  for (int i = 0; i < 1000; ++i) {
    text += "service s" + std::to_string(i) + "(server)[S " + std::to_string(i) + "]" + (i % 2 ? " in g\n" : "\n");
    if (i > 0) text += "s" + std::to_string(i - 1) + (i % 3 ? ":R -- L:s" : ":B -- T:s") + std::to_string(i) + "\n";
  }
  return text;
}

std::string large_block() {
  std::string text = "block\ncolumns 10\n";
  for (int i = 0; i < 1000; ++i) text += "b" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
  for (int i = 0; i + 11 < 1000; i += 7) text += "b" + std::to_string(i) + " --> b" + std::to_string(i + 11) + "\n";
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
BENCHMARK_CAPTURE(to_svg, requirement, std::string(kRequirement))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, c4, std::string(kC4))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, gantt, std::string(kGantt))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, pie, std::string(kPie))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, wardley, std::string(kWardley))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, eventmodeling, std::string(kEventModeling))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, ishikawa, std::string(kIshikawa))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, block, std::string(kBlock))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, architecture, std::string(kArchitecture))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, git, std::string(kGit))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, sequence, std::string(kSequence))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, class, std::string(kClass))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, state, std::string(kState))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, er, std::string(kEr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, requirement, std::string(kRequirement))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, c4, std::string(kC4))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, gantt, std::string(kGantt))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, pie, std::string(kPie))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, wardley, std::string(kWardley))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, eventmodeling, std::string(kEventModeling))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, ishikawa, std::string(kIshikawa))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, block, std::string(kBlock))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, architecture, std::string(kArchitecture))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, git, std::string(kGit))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, tree_view, std::string(kTreeView))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, tree_view, std::string(kTreeView))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, venn, std::string(kVenn))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, venn, std::string(kVenn))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, kanban, std::string(kKanban))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, kanban, std::string(kKanban))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, radar, std::string(kRadar))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, radar, std::string(kRadar))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, journey, std::string(kJourney))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, journey, std::string(kJourney))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, sequence_500_messages, large_sequence())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, class_100_relations, large_class())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, gantt_1000_tasks, large_gantt())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, wardley_1000_components, large_wardley())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, eventmodeling_500_frames, large_eventmodeling())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, ishikawa_1000_causes, large_ishikawa())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, block_1000_blocks, large_block())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, architecture_1000_services, large_architecture())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, git_500_commits, large_git())->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
