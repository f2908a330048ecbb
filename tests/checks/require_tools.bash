# Sourced by the checks: a missing tool fails in CI and skips (77) on a
# developer's machine.
require_tools() {
  local tool
  for tool in "$@"; do
    if command -v "$tool" >/dev/null; then continue; fi
    if [ "${CI:-}" = "true" ]; then
      echo "FAIL: $tool is not installed (run scripts/install-deps.sh)" >&2
      exit 1
    fi
    echo "SKIP: $tool is not installed (run scripts/install-deps.sh)" >&2
    exit 77
  done
}
