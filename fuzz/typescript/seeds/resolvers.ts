const cfg = { api: { users: '/api/users' }, base: API };
const API = '/v1';
export const resolvers = { Query: { users: () => 1, user }, Mutation: m };
const m = { add };
@Entity() class User extends Base implements I {}
