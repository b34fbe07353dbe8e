export function Card() { const r = fetch('/api/users', { method: 'post' }); return <div>{r}</div>; }
const Row = () => <li/>;
