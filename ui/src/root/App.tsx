export function App() {
  return <div className="start-screen">Starting Nolvi…</div>;
}
