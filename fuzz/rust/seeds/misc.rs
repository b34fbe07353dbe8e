fn f() { let c = |x| g(x); match x { Some(y) => h(y), _ => {} } }
enum E { A, B(i32) }
pub use a::B;
use a::b ;
