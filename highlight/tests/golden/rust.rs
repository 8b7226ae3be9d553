use std::collections::HashMap;

/// A cache of computed values.
#[derive(Debug, Clone)]
pub struct Cache<'a, T: Clone> {
    map: HashMap<&'a str, T>,
}

impl<'a, T: Clone> Cache<'a, T> {
    pub fn get_or_insert(&mut self, key: &'a str, make: impl Fn() -> T) -> T {
        if let Some(v) = self.map.get(key) {
            return v.clone();
        }
        let value = make();
        self.map.insert(key, value.clone());
        println!("inserted {key} = {:?}", 1_000u64 as f32);
        value
    }
}

fn main() -> Result<(), Box<dyn std::error::Error>> {
    let raw = r#"a "quoted" string"#;
    let bytes = b'x';
    match raw.len() { 0..=3 => {}, n => eprintln!("{n}") }
    Ok(())
}
