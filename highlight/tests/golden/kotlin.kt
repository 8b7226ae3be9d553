package demo

data class User(val name: String, var age: Int = 0)

fun main(args: Array<String>) {
    val users = listOf(User("Ann", 31), User("Bo"))
    users.filter { it.age > 18 }.forEach { println("${it.name} is ${it.age}") }
    val x: Int? = null
    when (x ?: 0) {
        in 1..10 -> println("small")
        else -> println('c')
    }
}
