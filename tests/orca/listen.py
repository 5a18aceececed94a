"""Plays the route of route.py with Orca listening, and checks what Orca says at each
step: `morvel --screen-reader` in gnome-terminal, or the game's page in Firefox ESR,
each on a private desktop (desktop.py). Prints, step by step, what Orca said; exits
non-zero at the first step whose phrases do not come within the deadline, or when a
phrase that must never be said was.

usage: /usr/bin/python3 listen.py terminal GAME
       /usr/bin/python3 listen.py page PAGE.html
MORVEL_ORCA_KEEP=1 keeps the desktop's folder (Orca's log, what was spoken).
"""

import os
import re
import signal
import sys
import time
from pathlib import Path

from desktop import Desktop, Timeout
import route

STEP_DEADLINE_S = 20
START_DEADLINE_S = 60
KEY_DELAY_MS = 30

# Firefox's first start without its welcome pages, updates or reports to anyone.
FIREFOX_PREFS = """\
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.startup.page", 0);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("browser.safebrowsing.update.enabled", false);
user_pref("browser.translations.enable", false);
user_pref("sidebar.revamp", false);
"""

def says(pattern, utterance):
    """Whether `utterance` holds `pattern`; ^ and $ stand at its lines' ends too (Orca
    says a terminal's new rows as one utterance, the game's message among them)."""
    return re.search(pattern, utterance, re.S | re.M) is not None


def spoken_matches(desktop, start, patterns):
    said = desktop.log.spoken(start)
    return all(any(says(p, s) for s in said) for p in patterns)


def wait_spoken(desktop, start, patterns, what):
    deadline = time.monotonic() + STEP_DEADLINE_S
    while not spoken_matches(desktop, start, patterns):
        if time.monotonic() > deadline:
            said = desktop.log.spoken(start)
            missing = [p for p in patterns if not any(says(p, s) for s in said)]
            raise Timeout(f"{what}: not said within {STEP_DEADLINE_S} s: {missing}")
        time.sleep(0.02)


def wait_shown(desktop, start, pattern, what):
    desktop.log.wait_for(start, [pattern], STEP_DEADLINE_S, f"{what}: not shown: {pattern}")


def press(desktop, key):
    if key.startswith("type:"):
        desktop.run_tool(["xdotool", "type", "--delay", str(KEY_DELAY_MS), key[len("type:"):]])
    else:
        desktop.run_tool(["xdotool", "key", "--clearmodifiers", key])


def open_terminal(desktop, game):
    # The game starts on the route's first key, once Orca follows the terminal: Orca
    # speaks a terminal's new text only as the answer to a key.
    start = desktop.log.offset()
    desktop.spawn(["gnome-terminal", "--geometry=120x30", "--", "bash", "-c",
                   'read -rsn1 && exec "$0" --screen-reader', game], log="terminal.log")
    desktop.log.wait_for(start, [r"^SPEECH OUTPUT: 'Terminal frame\.'",
                                 r"^OBJECT EVENT: object:state-changed:focused"],
                         START_DEADLINE_S, "the terminal's window")
    window = desktop.run_tool(["xdotool", "search", "--sync", "--onlyvisible", "--class",
                               "gnome-terminal"], deadline_s=START_DEADLINE_S).split()[0]
    desktop.run_tool(["xdotool", "windowfocus", "--sync", window])


def open_page(desktop, page):
    profile = Path(desktop.run) / "firefox-profile"
    profile.mkdir()
    (profile / "user.js").write_text(FIREFOX_PREFS)
    start = desktop.log.offset()
    address = Path(page).resolve().as_uri() + "?screen-reader"
    desktop.spawn(["firefox-esr", "-no-remote", "--new-instance", "-profile", str(profile), address],
                  log="firefox.log")
    # The page gives the game's text box the focus, where Orca passes every key on.
    wait_spoken(desktop, start, [r"^Focus mode$"], "the page")
    wait_shown(desktop, start, r".*->  --START--", "the title")


def play(client, target):
    steps = [s for s in route.STEPS
             if s.only in (None, client) and (route.GAME_SAYS_WORDS or not s.with_words)]
    heard = []  # (step, log range)
    failed = None
    began = time.monotonic()
    with Desktop(keep=os.environ.get("MORVEL_ORCA_KEEP") == "1") as desktop:
        print(f"orca: {client} on {os.path.basename(target)}, Orca ready", flush=True)
        try:
            (open_terminal if client == "terminal" else open_page)(desktop, target)
            route_start = desktop.log.offset()
            for step in steps:
                start = desktop.log.offset()
                t0 = time.monotonic()
                try:
                    for key in step.keys:
                        press(desktop, key)
                    wanted = route.phrases(step, client)
                    if wanted:
                        wait_spoken(desktop, start, wanted, step.what)
                    if (not wanted or step.and_shown) and client in step.shown:
                        wait_shown(desktop, start, step.shown[client], step.what)
                finally:
                    heard.append((step, start, time.monotonic() - t0))
        except Timeout as error:
            failed = str(error)
        ends = [start for _, start, _ in heard[1:]] + [None]
        # The last step's words come on after its wait: give the log a moment's end.
        final = desktop.log.offset()
        print_steps(desktop, heard, ends, final)
        forbidden = check_forbidden(desktop, route_start if heard else 0, final)
        if desktop.keep:
            print(f"orca: the desktop's folder is kept: {desktop.run}")
    print(f"orca: {len(heard)} of {len(steps)} steps in {time.monotonic() - began:.1f} s")
    if failed:
        print(f"orca: FAILED: {failed}")
    for line in forbidden:
        print(f"orca: FAILED: {line}")
    return 1 if failed or forbidden else 0


def print_steps(desktop, heard, ends, final):
    for (step, start, seconds), end in zip(heard, ends):
        said = desktop.log.spoken(start, end if end is not None else final)
        print(f"  {step.what} [{' '.join(step.keys)}] {seconds:.2f} s: "
              + (" | ".join(repr(s) for s in said) or "(nothing)"))
        if step.words and not route.GAME_SAYS_WORDS:
            missing = [p for p in step.words if not any(says(p, s) for s in said)]
            state = "all said" if not missing else f"not yet said: {missing}"
            print(f"      words to come: {state}")


def check_forbidden(desktop, start, end):
    said = desktop.log.spoken(start, end)
    problems = []
    for pattern, what, required in route.FORBIDDEN:
        count = sum(1 for s in said if says(pattern, s))
        if count and required:
            problems.append(f"{what} said {count} times ({pattern})")
        elif count:
            print(f"orca: not yet forbidden: {what} said {count} times")
    return problems


def main():
    # Ended from outside (a test's time limit), the desktop is still closed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    if len(sys.argv) != 3 or sys.argv[1] not in ("terminal", "page"):
        sys.exit(__doc__)
    target = os.path.abspath(sys.argv[2])
    if not os.path.exists(target):
        sys.exit(f"orca: {target} is missing")
    sys.exit(play(sys.argv[1], target))


if __name__ == "__main__":
    main()
