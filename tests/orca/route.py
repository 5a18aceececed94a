"""The route a blind player takes through a new game, key by key, and what Orca must
say at each step: in gnome-terminal, playing `morvel --screen-reader`, and on the
page in Firefox, in its screen reader mode. The game's random sequence is the same
in every new game, so the forest's fifth step meets the Slime (tests/e2e/harness/
route.h walks the same route for the pseudo-terminal tests).

Each step names its keys (xdotool's names; "type:" types text) and, for each
client, the phrases Orca must speak after them, each a regular expression searched
in one utterance. A step that speaks nothing yet waits instead for what the client
reports changed (`shown`, for each client a regular expression matched against a
record of Orca's log): the game takes one key each time it looks and drops the rest,
so no key goes before the game has answered the one before.

`words` are the phrases the game's own words for a screen reader bring: the title's
items as words, the place and its doors on arrival, a door's destination, the
battle's start and its enemy, each action's name in the battle menu, the hit points
after each exchange, and the status key S. Until the game says them
(GAME_SAYS_WORDS), they are listened for and reported, not required; once it does,
they take the place of the step's phrases on both clients.
"""

import os
from dataclasses import dataclass, field

# The default becomes "1" once the game says its words; MORVEL_ORCA_WORDS tries the
# route either way.
GAME_SAYS_WORDS = os.environ.get("MORVEL_ORCA_WORDS", "1") == "1"

NAME = "Kim"
VILLAGE_START = 25
FOREST_DOOR = 48
FOREST_MIDDLE_DOOR = 29
FIRST_BATTLE_COLUMN = FOREST_MIDDLE_DOOR + 5


@dataclass
class Step:
    what: str
    keys: list
    terminal: list = field(default_factory=list)
    page: list = field(default_factory=list)
    words: list = field(default_factory=list)
    shown: dict = field(default_factory=dict)
    only: str = None  # "terminal" or "page": a step of that client's route alone
    # A key the game ignores until it says its words: pressed only then, since nothing
    # shows that the game has taken it.
    with_words: bool = False
    # A plain step or turn: with the game's words the terminal's cursor rests on the
    # speech line, so Orca says nothing for it, and the step waits on the hero drawn.
    quiet_with_words: bool = False
    # The page's own words for the step, where they differ from the terminal's: the
    # page hears a sentence as the game ends it, the terminal's speech line shows it
    # once the message before it is gone.
    page_words: list = None
    # The step waits for what the client shows as well as for what Orca says: the
    # page's rows are written anew at most once a second, after the words.
    and_shown: bool = False


def row(pattern):
    """A row of the page's list of the widget's rows, written anew, whose text matches
    `pattern` from its start. The widget writes its rows anew at most once a second,
    each that its picture drew on since."""
    return {"page": r"^EVENT MANAGER: object:text-changed:insert\S* for \[list item\b.*?\]"
                    r" in \[application [^\]]*\] \(0, \d+, (?:" + pattern + ")"}


# The terminal's cursor moved: the game drew something.
CURSOR_MOVED = {"terminal": r"^EVENT MANAGER: object:text-caret-moved for \[terminal\b"}
# The terminal's text changed: the game drew something, wherever its cursor rests.
TEXT_CHANGED = {"terminal": r"^EVENT MANAGER: object:text-changed:insert\S* for \[terminal\b"}


def head_at(column, facing=">"):
    """The page's row of the hero's head with him on `column`."""
    return row(".{%d}%s" % (column, facing))


def arrow_at(column):
    """The battle menu's arrow on `column` of the page's picture."""
    return row(".{%d}->" % column)


MAP_STATUS = [r"Forest 1", r"(?i)level:? 1\b|\blv:? ?1\b", r"(?i)(hp|hit points)\D*\d+\D+\d+",
              r"(?i)(exp|experience)\D*\d+"]


def _steps():
    steps = [
        Step("the game starts", ["Return"], terminal=[r"->  --START--"], words=[r"->  --START--"],
             only="terminal"),
        Step("title, Down", ["Down"], terminal=[r"->  --EX IT--"], shown=row(r".*->  --EX IT--"),
             words=[r"\bExit\b"]),
        Step("title, Up", ["Up"], terminal=[r"->  --START--"], shown=row(r".*->  --START--"),
             words=[r"\bStart\b"]),
        Step("title, Z", ["z"], terminal=[r"What's your name \? input test to go test_mode"],
             page=[r"^What's your name \? input test to go test_mode \(within 8 letters\) :$"]),
        # Orca echoes no letter typed in a terminal; the page's text box does.
        Step("the name", ["type:" + NAME], page=[r"^m ?$"],
             shown=row(r"\(within 8 letters\) :" + NAME)),
        Step("name, Enter: the story", ["Return"],
             terminal=[r"^Kim, you are just a villager", r"^One day, you were kidnapped by Loser Grape$",
                       r"^You are in Village of Losers$", r"\(Enter to continue\)$"],
             page=[r"^Kim, you are just a villager$", r"^One day, you were kidnapped by Loser Grape$",
                   r"^You are in Village of Losers$",
                   r"^Try getting back to your village !!! \(Enter to continue\)$"]),
        Step("story, Enter: the village", ["Return"], terminal=[r"To forest \|"],
             shown=row(r".*To forest \|"), words=[r"Village of Losers", r"(?i)door"]),
        # A new game's first presses the way the hero faces only get him going, and show
        # nothing; a turn moves him at once, and every press after a move does too.
        Step("village, Left: a turn and a step", ["Left"], terminal=[r"^<$"],
             shown={**TEXT_CHANGED, **head_at(VILLAGE_START - 1, "<")}, quiet_with_words=True),
        Step("village, Right: a turn and a step", ["Right"], terminal=[r"^>$"],
             shown={**TEXT_CHANGED, **head_at(VILLAGE_START)}, quiet_with_words=True),
    ]
    for column in range(VILLAGE_START + 1, FOREST_DOOR):
        steps.append(Step(f"village, Right to column {column}", ["Right"], terminal=[r"^>$"],
                          shown={**TEXT_CHANGED, **head_at(column)}, quiet_with_words=True))
    steps += [
        Step("village, Right onto the door", ["Right"], terminal=[r"^>$"], shown=head_at(FOREST_DOOR),
             words=[r"(?i)door", r"(?i)forest"]),
        Step("village, Up through the door: Forest 1", ["Up"], terminal=[r"/\|\\ \| /"],
             shown=row(r"\s*mmmm"), words=[r"Forest 1", r"(?i)door"]),
    ]
    for column in range(FOREST_MIDDLE_DOOR + 1, FIRST_BATTLE_COLUMN):
        steps.append(Step(f"forest, Right to column {column}", ["Right"], terminal=[r"^>$"],
                          shown={**TEXT_CHANGED, **head_at(column)}, quiet_with_words=True))
    steps += [
        # The terminal's cursor comes to Tackle once the battle is drawn, and Orca says the
        # letter under it; the menu's arrow moves with the row it is on, or alone.
        Step("forest, Right: the battle", ["Right"], terminal=[r"^T$|Tackle"], shown=row(r".*Slime"),
             words=[r"(?i)battle", r"Slime"]),
        Step("battle, Right to HydroPump", ["Right"], terminal=[r"->"], shown=arrow_at(40),
             words=[r"(?i)^\W*hydro ?pump\b"]),
        Step("battle, Down to Run Away", ["Down"], terminal=[r"->"], shown=arrow_at(40),
             words=[r"(?i)^\W*run away\b"]),
        Step("battle, Left to Purify", ["Left"], terminal=[r"->"], shown=arrow_at(30),
             words=[r"(?i)^\W*purify\b"]),
        Step("battle, Up to Tackle", ["Up"], terminal=[r"->"], shown=arrow_at(30),
             words=[r"(?i)^\W*tackle\b"]),
        Step("battle, the status key", ["s"], with_words=True,
             words=[r"Forest 1", r"(?i)level:? 1\b|\blv:? ?1\b", r"(?i)(hp|hit points)\D*\d+\D+\d+",
                    r"(?i)(mp|mana)\D*\d+\D+\d+"]),
        Step("battle, Tackle", ["z"], terminal=[r"^You cause 5 damage to the enemy\."],
             page=[r"^You cause 5 damage to the enemy\.$"]),
        Step("the hero's hit, any key", ["z"], terminal=[r"^Enemy attack you ! cause 7 damage to you\."],
             page=[r"^Enemy attack you ! cause 7 damage to you\.$"],
             page_words=[r"^Enemy attack you ! cause 7 damage to you\. HP 193 of 200\. "
                         r"Mana 5 of 5\. Slime HP 195 of 200\.$"]),
        Step("the enemy's blow, any key", ["z"], shown={**CURSOR_MOVED, **arrow_at(30)},
             words=[r"HP 193 of 200\. Mana 5 of 5\. Slime HP 195 of 200\."], page_words=[]),
        Step("battle, Down to Purify", ["Down"], terminal=[r"->"], shown=arrow_at(30),
             words=[r"(?i)^\W*purify\b"]),
        Step("battle, Right to Run Away", ["Right"], terminal=[r"->"], shown=arrow_at(40),
             words=[r"(?i)^\W*run away\b"]),
        Step("battle, Run Away: the forest", ["z"], terminal=[r"mmmm"],
             shown=row(r"\s*mmmm"), words=[r"Forest 1"], and_shown=True),
        Step("forest, the status key", ["s"], with_words=True, words=MAP_STATUS),
        # Reading the page as a document: each row of the picture once, as it is.
        Step("browse mode", ["Insert+a"], page=[r"^Browse mode$"], only="page"),
        Step("browse mode, the picture's list", ["Control+Home", "l"],
             page=[r"^List with \d+ items\.?$"], only="page"),
        Step("browse mode, the picture's rows", ["Down"], page=[r"mmmm"], only="page"),
    ]
    return steps


STEPS = _steps()

# What Orca must never say on the route, on either client, and since when. A menu's
# move says the action, not the arrow before it; a live region's name said before
# every sentence; a row of the picture shown as something to click.
FORBIDDEN = [
    (r"^\s*->\s*$", "the arrow alone for a menu move", GAME_SAYS_WORDS),
    # (Browsing onto the region's heading says its name alone, as a heading should.)
    (r"The game's words\W+\w", "the live region's name before a sentence", True),
    (r"(?i)clickable", "a row shown as something to click", True),
]


def phrases(step, client):
    """The phrases that `step` must produce on `client` now."""
    if GAME_SAYS_WORDS and client == "page" and step.page_words is not None:
        return step.page_words
    if GAME_SAYS_WORDS and step.words:
        return step.words
    if GAME_SAYS_WORDS and step.quiet_with_words:
        return []
    return step.terminal if client == "terminal" else step.page
