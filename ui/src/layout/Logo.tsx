/** The product mark: three tiles in a rounded frame. */
export function Logo({ size = 56 }: { size?: number }) {
  return (
    <svg className="nolvi-logo" width={size} height={size} viewBox="0 0 64 64" aria-hidden="true">
      <rect x="4" y="4" width="56" height="56" rx="12" fill="#1a1d26" stroke="var(--accent, #7aa2f7)" strokeWidth="3" />
      <rect x="12" y="14" width="18" height="36" rx="3" fill="#7aa2f7" />
      <rect x="34" y="14" width="18" height="16" rx="3" fill="#bb9af7" />
      <rect x="34" y="34" width="18" height="16" rx="3" fill="#9ece6a" />
    </svg>
  );
}
