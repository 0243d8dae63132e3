"""squidGuard's ldapusersearch: an LDAP URL (RFC 4516) with %s for the user.

    ldap://host[:port]/base?attributes?scope?filter[?extensions]

squidGuard puts the user's name for each %s and takes the user when the
search returns an entry. zype-host does the same with a directory whose
user-filter is the URL's filter (%s becomes %u) and a policy condition
`directory-found = yes`. What the URL says that a directory section cannot
say as squidGuard means it is refused.
"""

import re
from dataclasses import dataclass
from urllib.parse import unquote

SCOPES = {"base": "base", "one": "one", "sub": "sub"}
HOST = re.compile(r"(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(:[0-9]{1,5})?")


class LdapUrlError(ValueError):
    pass


@dataclass
class UserSearch:
    uri: str  # ldap://host[:port] or ldaps://...
    base: str
    scope: str
    filter: str  # with %u for the user, '%' written %%


def _decoded(part, what):
    if "%s" in part:
        raise LdapUrlError("%%s in the %s: only the filter may name the user" % what)
    return unquote(part, errors="strict")


def parse_user_search(url):
    """The search of an ldapusersearch URL. Raises LdapUrlError."""
    scheme, sep, rest = url.partition("://")
    if not sep or scheme.lower() not in ("ldap", "ldaps"):
        raise LdapUrlError("not an ldap:// or ldaps:// URL")
    hostport, slash, rest = rest.partition("/")
    if not hostport:
        raise LdapUrlError("names no host (the client library's default host is not "
                           "squidGuard's to choose)")
    if not HOST.fullmatch(hostport):
        raise LdapUrlError("host %r: one host name or address, with a port if any" % hostport)
    parts = rest.split("?") if slash else [""]
    if len(parts) > 5:
        raise LdapUrlError("more than five parts")
    parts += [""] * (5 - len(parts))
    dn, _attributes, scope, search, extensions = parts
    if extensions:
        raise LdapUrlError("extensions %r are not translated" % extensions)
    base = _decoded(dn, "base")
    if not base:
        raise LdapUrlError("names no base DN")
    # RFC 4516: a URL without a scope searches the base alone.
    scope = _decoded(scope, "scope").lower() or "base"
    if scope not in SCOPES:
        raise LdapUrlError("scope %r: base, one or sub" % scope)
    if not search:
        raise LdapUrlError("no filter, so no user in the search: it would find every user "
                           "or none")
    pieces = search.split("%s")
    if len(pieces) < 2:
        raise LdapUrlError("the filter names no %s (the user)")
    # Each piece decoded on its own, its '%' kept as "%%" for zype-host.
    decoded = [unquote(p, errors="strict").replace("%", "%%") for p in pieces]
    filter_text = "%u".join(decoded)
    if not (filter_text.startswith("(") and filter_text.endswith(")")):
        filter_text = "(" + filter_text + ")"
    if filter_text.count("(") != filter_text.count(")"):
        raise LdapUrlError("filter %r: its parentheses do not pair" % filter_text)
    if re.search(r"[\x00-\x1f\x7f]", base + filter_text):
        raise LdapUrlError("a control character in the base or the filter")
    return UserSearch("%s://%s" % (scheme.lower(), hostport), base, SCOPES[scope], filter_text)
