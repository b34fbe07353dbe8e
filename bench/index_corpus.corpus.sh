#!/usr/bin/env bash
# Prepares the index benchmark's corpora under $1/index_corpus:
#   npm/  the packages below, installed without running their scripts;
#   ctags universal-ctags, the comparison tool, installed from Debian when missing.
# The benchmark itself picks the files and mirrors them (bench/index_corpus).
set -euo pipefail
out=${1:?usage: index_corpus.corpus.sh <folder>}/index_corpus
mkdir -p "$out/npm"
if ! command -v ctags >/dev/null 2>&1 || ! ctags --version 2>/dev/null | grep -q "Universal Ctags"; then
  if [[ $(id -u) -eq 0 ]]; then
    apt-get install -y --no-install-recommends universal-ctags >/dev/null
  else
    sudo apt-get install -y --no-install-recommends universal-ctags >/dev/null
  fi
fi
stamp=$out/npm/.installed-v1
if [[ ! -f $stamp ]]; then
  [[ -f $out/npm/package.json ]] || echo '{"name":"vy-index-corpus","private":true}' >"$out/npm/package.json"
  npm install --ignore-scripts --no-audit --no-fund --prefix "$out/npm" \
    typescript@5 rxjs@7 zod@3 @types/node@22 date-fns@3 lodash-es@4 >/dev/null
  touch "$stamp"
fi
