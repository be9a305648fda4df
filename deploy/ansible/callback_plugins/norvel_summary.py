# One line per host at the end of a run of site.yml or uninstall.yml: ok, changed, failed with
# the reason, or not tried. It is printed even when a failed batch ended the run early, when the
# recap leaves out the hosts that were never reached.
from __future__ import annotations

DOCUMENTATION = """
name: norvel_summary
type: aggregate
short_description: one result line per host of the Norvel roll-out
description:
  - At the end of the run, prints for every host the plays name whether it is ok, changed,
    failed (with the reason) or was not tried.
"""

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "norvel_summary"
    # Loaded from the playbooks' folder without being named in ansible.cfg.
    CALLBACK_NEEDS_ENABLED = False

    def __init__(self):
        super().__init__()
        self._hosts = []
        self._results = {}
        self._reasons = {}

    def v2_playbook_on_start(self, playbook):
        for play in playbook.get_plays():
            inventory = play.get_variable_manager()._inventory
            for host in inventory.get_hosts(play.hosts):
                if host.name not in self._hosts:
                    self._hosts.append(host.name)

    def _record(self, result):
        facts = result._result.get("ansible_facts") or {}
        if "norvel_result" in facts:
            self._results[result._host.get_name()] = facts["norvel_result"]

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        if not ignore_errors:
            self._reasons.setdefault(result._host.get_name(), result._result.get("msg", ""))

    def v2_runner_on_unreachable(self, result):
        self._reasons.setdefault(result._host.get_name(), result._result.get("msg", "unreachable"))

    def v2_playbook_on_stats(self, stats):
        if not self._hosts:
            return
        self._display.banner("NORVEL SUMMARY")
        for host in self._hosts:
            self._display.display(f"{host}: {self._line(host, stats.summarize(host))}")

    def _line(self, host, counts):
        result = self._results.get(host)
        if result and result.get("result") == "failed":
            return "failed: " + (result.get("reason") or result.get("message") or "")
        if counts["failures"] or counts["unreachable"]:
            return "failed: " + (self._reasons.get(host) or "")
        if result:
            return result.get("result", "ok")
        if host in self._reasons or any(counts.values()):
            return "changed" if counts["changed"] else "ok"
        return "not tried"
