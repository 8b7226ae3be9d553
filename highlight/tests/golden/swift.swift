import Foundation

protocol Shape { var area: Double { get } }

struct Circle: Shape {
    let radius: Double
    var area: Double { .pi * radius * radius }
}

@MainActor
final class Store<T> {
    private(set) var items: [T] = []
    func add(_ item: T) async throws -> Int {
        guard !items.isEmpty else { return 0 }
        items.append(item)
        print("count: \(items.count)", 0b1010, nil as Int?)
        return items.count
    }
}
