"""squidGuard's configuration as words with their line numbers.

squidGuard's grammar ignores line ends: `src boss { ip 10.1.7.7 user carol }`
on one line holds two conditions. So the reader gives words only, braces as
words of their own, and the model splits statements at the keywords of each
block. `#` starts a comment up to the line end; "..." is one word.
"""

from collections import namedtuple

Token = namedtuple("Token", "text line quoted")

BLANKS = " \t\r\n\f\v"


def read_tokens(text):
    """(tokens, errors): errors are (line, what) of text that is no word."""
    tokens = []
    errors = []
    line = 1
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c in BLANKS:
            i += 1
        elif c == "#":
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif c in "{}":
            tokens.append(Token(c, line, False))
            i += 1
        elif c == '"':
            end = text.find('"', i + 1)
            if end < 0:
                errors.append((line, "a quote that is not closed"))
                end = n
            word = text[i + 1:end]
            tokens.append(Token(word, line, True))
            line += word.count("\n")
            i = end + 1
        else:
            start = i
            while i < n and text[i] not in BLANKS and text[i] not in '{}#"':
                i += 1
            tokens.append(Token(text[start:i], line, False))
    return tokens, errors
