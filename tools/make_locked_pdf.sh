#!/usr/bin/env bash
# Makes tests/fixtures/locked.pdf: a one-page PDF that asks for a password to be opened
# (user password "user", AES-256), with Debian's qpdf. Run again only to change the fixture.
set -euo pipefail
cd "$(dirname "$0")/.."
plain=$(mktemp --suffix=.pdf)
trap 'rm -f "$plain"' EXIT
# A page with one line of text; qpdf rebuilds the cross-reference table it leaves out.
cat >"$plain" <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >> endobj
4 0 obj << /Length 26 >> stream
0 0 1 rg 10 10 50 50 re f
endstream endobj
trailer << /Size 5 /Root 1 0 R >>
%%EOF
PDF
qpdf --encrypt user owner 256 -- "$plain" tests/fixtures/locked.pdf
