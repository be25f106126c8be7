/** Title, subtitle and the close button of a modal view. */
export function ModalHeader({ title, subtitle, onClose }: { title: string; subtitle: string; onClose(): void }) {
  return (
    <header className="modal-header">
      <div className="modal-titles">
        <h2>{title}</h2>
        <p>{subtitle}</p>
      </div>
      <button className="modal-close" title="Close (Esc)" aria-label="Close" onClick={onClose}>
        ×
      </button>
    </header>
  );
}
