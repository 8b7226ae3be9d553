using System;
using System.Linq;

namespace Demo
{
    /// <summary>A record of a person.</summary>
    public record Person(string Name, int Age);

    internal static class Program
    {
        private static async Task<int> Main(string[] args)
        {
            var people = new List<Person> { new("Ann", 31), new("Bo", 7) };
            var adults = people.Where(p => p.Age >= 18).Select(p => $"{p.Name} ({p.Age})");
            foreach (var line in adults) Console.WriteLine(line);
            string? nothing = null;
            return nothing?.Length ?? @"verbatim\path".Length;
        }
    }
}
