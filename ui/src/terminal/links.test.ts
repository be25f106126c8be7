import { isOpenableLink } from './links';

describe('isOpenableLink', () => {
  it.each([
    ['https://example.com/a?b=c#d', true],
    ['http://localhost:3000/', true],
    ['mailto:someone@example.com', true],
    ['HTTPS://EXAMPLE.COM', true],
    ['javascript:alert(1)', false],
    ['JaVaScRiPt:alert(1)', false],
    ['file:///etc/passwd', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['vscode://file/etc/passwd', false],
    ['ssh://host', false],
    ['mailto:', false],
    ['https://', false],
    ['https://exa mple.com', false],
    ['https://example.com/\nrm -rf ~', false],
    ['https://example.com/\u0085', false],
    ['--help', false],
    ['', false],
  ])('%j → %s', (target, openable) => {
    expect(isOpenableLink(target)).toBe(openable);
  });
});
