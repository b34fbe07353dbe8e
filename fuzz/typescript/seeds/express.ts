import express from 'express';
import { API as P } from './config';
const app = express();
const r = express.Router();
r.get('/users', list);
app.use(P, r);
export default app;
