// Prints, as JSON, what the graphql package's buildSchema makes of a schema file: every named type
// the file declares (its kind, name and the zero-based line of its name) and each root operation's
// type with its fields (name and line), extensions included.
// Usage: node graphql_build_schema.js <node_modules folder> <schema file>
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, file] = process.argv.slice(2);
const graphql = require(path.join(modules, 'graphql'));

const text = fs.readFileSync(file, 'utf8');
// The schemas use directives they do not declare; the shape is what matters here.
const schema = graphql.buildSchema(text, { assumeValidSDL: true });
const line = (node) => node.name.loc.startToken.line - 1;

const kind = (type) => {
  if (graphql.isObjectType(type)) return 'OBJECT';
  if (graphql.isInterfaceType(type)) return 'INTERFACE';
  if (graphql.isInputObjectType(type)) return 'INPUT_OBJECT';
  if (graphql.isEnumType(type)) return 'ENUM';
  if (graphql.isUnionType(type)) return 'UNION';
  return 'SCALAR';
};

const types = Object.values(schema.getTypeMap())
  .filter((type) => type.astNode)
  .map((type) => ({ kind: kind(type), name: type.name, line: line(type.astNode) }));

const roots = {};
for (const [operation, type] of [
  ['query', schema.getQueryType()],
  ['mutation', schema.getMutationType()],
  ['subscription', schema.getSubscriptionType()],
]) {
  if (!type) continue;
  roots[operation] = {
    type: type.name,
    fields: Object.values(type.getFields()).map((field) => ({
      name: field.name,
      line: line(field.astNode),
    })),
  };
}
process.stdout.write(JSON.stringify({ types, roots }));
