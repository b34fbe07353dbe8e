export { a as b } from './m'; export * from './x'; app.use(cfg.a.b, routes.users); a.use('/x', b); b.use('/y', a);
function (