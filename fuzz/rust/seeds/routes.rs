#[derive(Debug, sqlx::FromRow)]
struct User { id: i64 }

use crate::db::{fetch_user as get_user, User, self};

#[get("/users")]
async fn list_users() -> Vec<User> {
    let u = User { id: 1 };
    get_user();
    sqlx::query_as::<_, User>("SELECT * FROM users JOIN roles ON true");
    vec![u]
}

trait Greeter { fn hi(&self); }
impl Greeter for User { fn hi(&self) { Self::new(); } }
