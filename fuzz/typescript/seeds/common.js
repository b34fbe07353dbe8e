const a = require('./a');
class B extends A {}
function f() { new B(); g(); request('/graphql', { query: 'query { me { id } }' }); }
