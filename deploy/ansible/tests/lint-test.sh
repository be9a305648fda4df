#!/usr/bin/env bash
# ansible-lint, as Debian packages it, on the playbooks and the role: no finding passes.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v ansible-lint >/dev/null; then
  echo "ansible-lint is not installed (Debian package ansible-lint); skipped"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# It keeps its cache under HOME and must not look for anything on the network.
HOME=$scratch ANSIBLE_HOME=$scratch/.ansible ANSIBLE_CONFIG=$scratch/ansible.cfg NO_COLOR=1 \
  ansible-lint --offline site.yml uninstall.yml roles/norvel_setup
