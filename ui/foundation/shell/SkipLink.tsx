import { focusScreenHeading } from './useScreenFocus';

/** The first Tab stop: past the sidebar straight to the screen. */
export function SkipLink() {
  return (
    <a
      className="skip-link"
      href="#main"
      onClick={(e) => {
        e.preventDefault();
        if (!focusScreenHeading()) document.getElementById('main')?.focus();
      }}
    >
      Ana içeriğe geç
    </a>
  );
}
