// Per-diagram cost of every drawn type but the flowchart (see mermaid_bench): Mermaid text to
// SVG (parse, layout, SVG), and on to PNG bytes, for a typical diagram of each type and a large
// one. Text measurement and Graphviz warm up in the first iterations, so the figures are warm
// times.

#include <benchmark/benchmark.h>

#include <string>

#include "quillo/mermaid/render.hpp"

namespace {

// Eight messages among one actor and three participants, numbered by autonumber, with two
// activations opened by ->>+ and closed by deactivate lines, an alt/else block of two messages per
// branch, and a note spanning two participants.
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

// Six classes, two declared without a body, with typed attributes, methods with return types, a
// List~OrderItem~ generic, an interface stereotype and five relations: an association with
// multiplicities, a composition and two realizations.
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

// The composite state Fulfilment has its own [*] start and end inside the outer chart; four of the
// transitions carry labels.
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

// Three entities with attribute blocks and three relationships whose ends use differing
// cardinality markers; one attribute carries both a key marker and a quoted comment.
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

// Three requirements of different kinds, two elements and four typed relations; text values
// contain spaces, digits and units, and one element type is quoted.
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

// One person, one external system and a boundary enclosing five containers, one of them a
// database, joined by seven relations, six of which pass a technology as a fourth argument.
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

// Four sections of nine tasks, using done, active, crit and milestone tags and excluding weekends;
// most starts come from after references, and the QA task waits on two predecessors at once.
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

// Four slices summing to 210 + 120 + 90 + 45 = 465, with showData and the title on the same line
// as the keyword.
const char* const kPie = R"(pie showData title Where the workday goes
    "Focused work" : 210
    "Meetings" : 120
    "Email and chat" : 90
    "Breaks" : 45
)";

// Two sections of three periods each; January and May carry two events, separated by a further
// colon.
const char* const kTimeline = R"(timeline
    title Product Roadmap 2024
    section Q1 Foundations
        January : Team hired : Tech stack chosen
        February : MVP scoped
        March : Alpha release
    section Q2 Growth
        April : Beta program opens
        May : Mobile app : Public API
        June : v1.0 launch
)";

// Indentation nests four branches under a double-parenthesis root, Packing reaching a third level;
// it also has an ::icon line under Budget and a node written in {{ }}.
const char* const kMindmap = R"(mindmap
  root((Summer Trip))
    Destination
      Beach town
      Mountain village
    Budget
      ::icon(fa fa-wallet)
      Flights
      Hotel
      Food and activities
    Packing
      Documents
        Passport
        Travel insurance
      reminder{{Sunscreen!}}
    Activities
      Hiking
      Snorkeling
      Local food tour
)";

// Written flush left, unlike most texts here; components use two-value positions, with a label
// offset, buy, inertia and market tags, an evolve, a pipeline of two one-value components, a
// quoted note and annotations.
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

// Eight frames with two kinds of prefix (tf and rf); the read model points back at frame 03 with
// ->>, and commands and events use both an inline field block and named data blocks referenced
// through [[ ]].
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

// One call from the actor whose body nests an assignment, a while loop, try/catch with an @return
// inside, a new and a plain return; Payment and OrderService are used without the @ declarations
// Client and Store have.
const char* const kZenuml = R"(zenuml
    title Order Service
    @Actor Client
    @Database Store
    Client->OrderService.create(order) {
      id = Store.insert(order)
      while(items left) {
        Store.reserve(item)
      }
      try {
        Payment.charge(id)
      } catch(declined) {
        @return OrderService->Client: declined
      }
      new Receipt(id)
      return id
    }
)";

// The first line is the effect; indentation places four categories under it, and LENS and SENSOR
// under Equipment go one level deeper.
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
)";

// Indentation nests entries up to three levels below my-project/.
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
// The raw-string delimiter is chart because the y-axis title contains )", which would end an R"(
// ... )" literal early. Twelve categories on a 4000 to 11000 axis, with a bar and a line series of
// identical values.
const char* const kXyChart = R"chart(xychart
    title "Sales Revenue"
    x-axis [jan, feb, mar, apr, may, jun, jul, aug, sep, oct, nov, dec]
    y-axis "Revenue (in $)" 4000 --> 11000
    bar [5000, 6000, 7500, 8200, 9500, 10500, 11000, 10200, 9200, 8500, 7000, 6000]
    line [5000, 6000, 7500, 8200, 9500, 10500, 11000, 10200, 9200, 8500, 7000, 6000]
)chart";

// CSV rows of source, target and value follow the keyword and a blank line; Budget takes in 3000 +
// 1200 = 4200 and sends out 1300 + 600 + 250 + 350 + 1700 = 4200.
const char* const kSankey = R"chart(sankey-beta

Salary,Budget,3000
Freelance work,Budget,1200
Budget,Rent,1300
Budget,Groceries,600
Budget,Transport,250
Budget,Fun,350
Budget,Savings,1700
)chart";

// Quoted labels nest by indentation; one parent carries a :::warning class defined by the classDef
// at the end. Media's leaves sum to 120 + 80 + 25 = 225 and Documents' to 50.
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

// Bit ranges cover 0 to 191 without gaps, six of them single bits from 106 to 111, so the layout
// must handle both wide and one-bit fields.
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

// Two labelled axes, four quadrant titles and six points whose coordinates all lie between 0 and
// 1.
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

// Three sized sets, two of which hold text items, and three pairwise unions, only one of them
// named, plus a style on FE.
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

// Three columns hold five cards, four of which carry @{ } metadata with differing keys.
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

// Four axes declared over two axis lines, three curves of four values each in axis order, and max
// 5 as the top of the scale.
const char* const kRadar = R"(radar-beta
  title Restaurant Comparison
  axis food["Food Quality"], service["Service"], price["Price"]
  axis ambiance["Ambiance"]
  curve a["Restaurant A"]{4, 3, 2, 4}
  curve b["Restaurant B"]{3, 4, 3, 3}
  curve c["Restaurant C"]{2, 3, 4, 2}
  max 5
)";

// Three sections holding seven tasks, each with a score and one or more actors; the last task has
// two.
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

// Five domains holding six quoted items, two labelled transitions between domains, and a title.
const char* const kCynefin = R"(cynefin-beta
  title Incident Response
  complex
    "Investigate root cause"
    "Run chaos experiment"
  complicated
    "Analyze performance data"
  clear
    "Restart service"
  chaotic
    "Page on-call immediately"
  confusion
    "Unknown failure mode"
  complex --> complicated : "Pattern identified"
  clear --> chaotic : "Complacency"
)";

// Six rules using optional, repeated and one-or-more groups, alternation and quoted terminals;
// version depends on core, which depends on number and in turn digit.
const char* const kRailroadEbnf = R"(railroad-ebnf-beta
    version = core ( "-" prerelease )? ( "+" build )? ;
    core = number "." number "." number ;
    prerelease = identifier ( "." identifier )* ;
    number = digit+ ;
    identifier = ( letter | digit )+ ;
    digit = "0" | "1" | "2" | "3" | "4" | "5" | "6" | "7" | "8" | "9" ;
)";

// 300 rules, each with a repetition over a choice, a negative lookahead and a character class;
// e.g. i = 7 gives R7 <- A ("x" / B7)* !C [a-z]+ ;.
std::string large_railroad() {
  std::string text = "railroad-peg-beta\n";
  for (int i = 0; i < 300; ++i) {
    text += "R" + std::to_string(i) + " <- A (\"x\" / B" + std::to_string(i) + ")* !C [a-z]+ ;\n";
  }
  return text;
}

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

// Main gets one commit before develop and hotfix branch off; there are three tagged merges into
// main, a highlighted commit, and a cherry-pick of that commit onto develop.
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

// Creates b0 to b9 first, returning to main after each, then commits round-robin onto b(i % 10);
// whenever i % 7 == 6 main gets a commit and merges that branch. With 500 commits that happens 71
// times (i = 6, 13, …, 496), e.g. i = 13 merges b3.
std::string large_git(int commits = 500) {
  std::string text = "gitGraph\n";
  for (int b = 0; b < 10; ++b) text += "branch b" + std::to_string(b) + "\ncheckout main\n";
  for (int i = 0; i < commits; ++i) {
    text += "checkout b" + std::to_string(i % 10) + "\ncommit\n";
    if (i % 7 == 6) text += "checkout main\ncommit\nmerge b" + std::to_string(i % 10) + "\n";
  }
  return text;
}

// 500 messages among P0 to P11; the receiver (5i + 1) % 12 never equals the sender i % 12, so
// there are no self-messages. Example: i = 3 gives P3->>P4.
std::string large_sequence() {
  std::string text = "sequenceDiagram\n";
  for (int i = 0; i < 500; ++i) text += "P" + std::to_string(i % 12) + "->>P" + std::to_string((i * 5 + 1) % 12) + ": message " + std::to_string(i) + "\n";
  return text;
}

// Builds 101 classes C0 to C100 in which each Ck after C0 extends C((k − 1) / 2), giving a binary
// inheritance tree; e.g. i = 2 writes C1 <|-- C3.
std::string large_class() {
  std::string text = "classDiagram\n";
  for (int i = 0; i < 100; ++i) text += "C" + std::to_string(i / 2) + " <|-- C" + std::to_string(i + 1) + " : extends\n";
  return text;
}

// Ten branches of 100 leaves under the root give 1,011 nodes; leaf labels repeat in every branch,
// so identical text appears under different parents.
std::string large_mindmap() {
  std::string text = "mindmap\n  root((Root))\n";
  for (int branch = 0; branch < 10; ++branch) {
    text += "    branch " + std::to_string(branch) + "\n";
    for (int leaf = 0; leaf < 100; ++leaf) text += "      leaf " + std::to_string(leaf) + "\n";
  }
  return text;
}

// Component i sits at [0.(i % 97 + 1), 0.(i % 89 + 1)], e.g. i = 150 gives [0.54, 0.62]; each
// later component links to c(i / 2), making 999 links forming a tree rooted at c0.
std::string large_wardley() {
  std::string text = "wardley-beta\n";
  for (int i = 0; i < 1000; ++i) {
    text += "component c" + std::to_string(i) + " [0." + std::to_string(i % 97 + 1) + ", 0." + std::to_string(i % 89 + 1) + "]\n";
    if (i > 0) text += "c" + std::to_string(i) + " -> c" + std::to_string(i / 2) + "\n";
  }
  return text;
}

// Frame numbers equal i, since i stays below 1000, and element kinds cycle through the five
// entries of kTypes; e.g. i = 7 gives tf 7 evt Done7.
std::string large_eventmodeling() {
  static const char* const kTypes[] = {" ui Screen", " cmd Do", " evt Done", " rmo View", " evt Stream.Seen"};
  std::string text = "eventmodeling\n";
  for (int i = 0; i < 500; ++i) text += "tf " + std::to_string(i % 1000) + kTypes[i % 5] + std::to_string(i) + "\n";
  return text;
}

// Indentation cycles 2, 4, 6, 8 spaces, so causes step one level deeper three times and then
// return to the first level; e.g. i = 5 is indented 4 spaces.
std::string large_ishikawa() {
  std::string text = "ishikawa-beta\nEvent\n";
  for (int i = 0; i < 1000; ++i) text += std::string(2 + 2 * (i % 4), ' ') + "cause " + std::to_string(i) + "\n";
  return text;
}

// 100 calls, each with an if block holding one message and a return; e.g. i = 3 gives P3.call3() {
// if(x) { P4->P3: note } return r }.
std::string large_zenuml() {
  std::string text = "zenuml\n";
  for (int i = 0; i < 100; ++i) {
    text += "P" + std::to_string(i % 12) + ".call" + std::to_string(i) + "() {\n  if(x) {\n    P" +
            std::to_string((i * 5 + 1) % 12) + "->P" + std::to_string(i % 7) + ": note\n  }\n  return r\n}\n";
  }
  return text;
}

// 1000 services, the odd-numbered ones inside group g, chained by 999 edges from s(i − 1) to s(i):
// sides R to L unless i is a multiple of 3, then B to T, e.g. s2:B -- T:s3.
std::string large_architecture() {
  std::string text = "architecture-beta\ngroup g\n";
  for (int i = 0; i < 1000; ++i) {
    text += "service s" + std::to_string(i) + "(server)[S " + std::to_string(i) + "]" + (i % 2 ? " in g\n" : "\n");
    if (i > 0) text += "s" + std::to_string(i - 1) + (i % 3 ? ":R -- L:s" : ":B -- T:s") + std::to_string(i) + "\n";
  }
  return text;
}

// 1000 blocks, ten per source line, in 10 columns, then 142 links from b(i) to b(i + 11) for i =
// 0, 7, …, 987; with ten columns, 11 places later is the next row one column to the right.
std::string large_block() {
  std::string text = "block\ncolumns 10\n";
  for (int i = 0; i < 1000; ++i) text += "b" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
  for (int i = 0; i + 11 < 1000; i += 7) text += "b" + std::to_string(i) + " --> b" + std::to_string(i + 11) + "\n";
  return text;
}

// Only t0 has an explicit start; every later task starts after its predecessor, so start times
// resolve through a chain 999 links long.
std::string large_gantt() {
  std::string text = "gantt\ndateFormat YYYY-MM-DD\nsection Work\nfirst :t0, 2024-01-01, 1d\n";
  for (int i = 1; i < 1000; ++i) text += "task " + std::to_string(i) + " :t" + std::to_string(i) + ", after t" + std::to_string(i - 1) + ", 1d\n";
  return text;
}

// One long unbroken label, for the shared label wrapping: at four times the bytes the time must
// grow about four times, not sixteen.
std::string unbroken_label(std::size_t bytes) {
  return "flowchart LR\n  A[\"" + std::string(bytes, 'x') + "\"] --> B\n";
}

// Each iteration renders the text from scratch; on failure SkipWithError marks the run skipped
// with the error's message, and the loop ends at its next check.
void to_svg(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto svg = quillo::mermaid::render_svg(text);
    if (!svg) state.SkipWithError(svg.error().message().c_str());
    benchmark::DoNotOptimize(svg);
  }
}

// Same loop for PNG output, but a failure reports the error's full_chain() rather than message().
void to_png(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto png = quillo::mermaid::render_png(text);
    if (!png) state.SkipWithError(png.error().full_chain().c_str());
    benchmark::DoNotOptimize(png);
  }
}

}  // namespace

// BENCHMARK_CAPTURE names each run function/label and builds its source string once, at
// registration.
BENCHMARK_CAPTURE(to_svg, sequence, std::string(kSequence))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, class, std::string(kClass))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, state, std::string(kState))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, er, std::string(kEr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, requirement, std::string(kRequirement))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, c4, std::string(kC4))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, gantt, std::string(kGantt))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, pie, std::string(kPie))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, timeline, std::string(kTimeline))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, mindmap, std::string(kMindmap))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, wardley, std::string(kWardley))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, eventmodeling, std::string(kEventModeling))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, ishikawa, std::string(kIshikawa))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, cynefin, std::string(kCynefin))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, railroad_ebnf, std::string(kRailroadEbnf))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, block, std::string(kBlock))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, architecture, std::string(kArchitecture))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, git, std::string(kGit))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, xychart, std::string(kXyChart))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, sankey, std::string(kSankey))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, treemap, std::string(kTreemap))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, packet, std::string(kPacket))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, quadrant, std::string(kQuadrant))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, zenuml, std::string(kZenuml))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, sequence, std::string(kSequence))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, class, std::string(kClass))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, state, std::string(kState))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, er, std::string(kEr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, requirement, std::string(kRequirement))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, c4, std::string(kC4))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, gantt, std::string(kGantt))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, pie, std::string(kPie))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, timeline, std::string(kTimeline))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, mindmap, std::string(kMindmap))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, wardley, std::string(kWardley))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, eventmodeling, std::string(kEventModeling))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, ishikawa, std::string(kIshikawa))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, cynefin, std::string(kCynefin))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, railroad_ebnf, std::string(kRailroadEbnf))->Unit(benchmark::kMillisecond);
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
BENCHMARK_CAPTURE(to_png, xychart, std::string(kXyChart))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, sankey, std::string(kSankey))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, treemap, std::string(kTreemap))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, packet, std::string(kPacket))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, quadrant, std::string(kQuadrant))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_png, zenuml, std::string(kZenuml))->Unit(benchmark::kMillisecond);
// The large generated inputs are timed to SVG only, except for the git picture below, which is
// also rasterised.
BENCHMARK_CAPTURE(to_svg, sequence_500_messages, large_sequence())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, class_100_relations, large_class())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, gantt_1000_tasks, large_gantt())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, mindmap_1000_nodes, large_mindmap())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, wardley_1000_components, large_wardley())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, eventmodeling_500_frames, large_eventmodeling())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, ishikawa_1000_causes, large_ishikawa())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, railroad_300_rules, large_railroad())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, block_1000_blocks, large_block())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, architecture_1000_services, large_architecture())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, git_500_commits, large_git())->Unit(benchmark::kMillisecond);
// A wide picture with a translucent label per commit: each must not cost a pass over the canvas.
BENCHMARK_CAPTURE(to_png, git_150_commits, large_git(150))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, zenuml_400_messages, large_zenuml())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, label_2k_unbroken, unbroken_label(2000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(to_svg, label_8k_unbroken, unbroken_label(8000))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
