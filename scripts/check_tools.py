#!/usr/bin/env python3
"""Checks that every program the build and test files run comes from a package scripts/setup.sh
installs (or one of their dependencies, or an essential package every Debian system has).

It reads the shell scripts, CMake files, Python scripts and the test sources that start host
programs, takes each command name found in command position, and resolves it on a fresh Debian
system's path (not the caller's: a pyenv or cargo shim is no package). A command that is not
installed at all, or that no listed package provides, fails the check with its name. Python
modules imported by the scripts are checked the same way against the system interpreter.

Usage: check_tools.py TOP PACKAGE...
"""
import ast
import os
import re
import subprocess
import sys

SYSTEM_PATH = ["/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"]
SHELL_WORDS = set("""
  ! [ [[ ]] { } alias bg bind break builtin caller case cd command compgen complete continue
  declare dirs disown do done echo elif else enable esac eval exec exit export false fc fg fi
  for function getopts hash help history if in jobs kill let local logout mapfile popd printf
  pushd pwd read readarray readonly return select set shift shopt source suspend test then time
  times trap true type typeset ulimit umask unalias unset until wait while . :
""".split())
# Words that run the command after them (with options of their own to skip).
PREFIXES = {"exec", "command", "nohup", "env", "timeout", "xargs", "flock", "nice", "builtin",
            "if", "elif", "while", "until", "then", "do", "else", "!", "time"}
NAME = re.compile(r"^[A-Za-z][A-Za-z0-9+._-]*$")


def skip_arithmetic(text, i, out):
    """Blanks an arithmetic expression $((...)) or ((...)) starting at i; returns the index after it."""
    depth, j = 0, i
    while j < len(text):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                break
        j += 1
    out.append(" 0 ")
    return j + 1


def mask_quotes(text):
    """Blanks quoted text, keeping command substitutions inside double quotes, so that only code
    remains to split into commands."""
    out, i, n, state = [], 0, len(text), []
    while i < n:
        c = text[i]
        top = state[-1] if state else None
        if top == "'":
            if c == "'":
                state.pop()
                out.append(" ")
            else:
                out.append("\n" if c == "\n" else "_")
        elif top == '"':
            if c == "\\":
                out.append("__")
                i += 1
            elif c == '"':
                state.pop()
                # A quoted cross tool named through its target prefix ("$cross-g++") stays visible.
                start = text.rfind('"', 0, i) + 1
                if re.match(r"^\$\{?[A-Za-z_][A-Za-z0-9_]*\}?-[A-Za-z0-9+._-]+$", text[start:i]):
                    out[len(out) - (i - start):] = list(text[start:i])
                out.append(" ")
            elif text.startswith("$((", i):
                i = skip_arithmetic(text, i, out)
                continue
            elif text.startswith("$(", i):
                state.append("$(")
                out.append("$(")
                i += 1
            else:
                out.append("\n" if c == "\n" else "_")
        else:
            if c == "\\":
                out.append(text[i:i + 2])
                i += 1
            elif c == "'":
                state.append("'")
                out.append(" ")
            elif c == '"':
                state.append('"')
                out.append(" ")
            elif c == "#" and (i == 0 or text[i - 1] in " \t\n;"):
                while i < n and text[i] != "\n":
                    i += 1
                continue
            elif text.startswith("$((", i) or (text.startswith("((", i) and (i == 0 or text[i - 1] in " \t\n;")):
                i = skip_arithmetic(text, i, out)
                continue
            elif text.startswith("$(", i):
                state.append("$(")
                out.append("$(")
                i += 1
            elif c == ")" and top == "$(":
                state.pop()
                out.append(";")
            else:
                out.append(c)
        i += 1
    return "".join(out)


def strip_heredocs(text):
    """Drops here-document bodies (code of other languages, or text)."""
    lines, out, end = text.split("\n"), [], None
    for line in lines:
        if end is not None:
            if line.strip() == end:
                end = None
            out.append("")
            continue
        m = re.search(r"<<-?\s*['\"]?([A-Za-z_][A-Za-z0-9_]*)['\"]?", line)
        if m:
            end = m.group(1)
        out.append(line)
    return "\n".join(out)


def shell_commands(text, functions):
    code = mask_quotes(strip_heredocs(text))
    code = re.sub(r"\\\n", " ", code)
    # Array values and case labels are no commands.
    code = re.sub(r"\b([A-Za-z_][A-Za-z0-9_]*\+?=)\([^()]*\)", r"\1x", code)
    code = re.sub(r"(^|;;|\bin\b)[ \t]*[^\s()=;$]+([ \t]*\|[ \t]*[^\s()=;]+)*\)", r"\1;", code, flags=re.M)
    found = set()
    for seg in re.split(r"\n|;|&&|\|\||\||\$\(|`|\(|\)|\{|\}", code):
        words = seg.split()
        while words:
            w = words[0]
            if "=" in w and re.match(r"^[A-Za-z_][A-Za-z0-9_]*(\[.*\])?\+?=", w):
                words.pop(0)
            elif w in PREFIXES:
                words.pop(0)
                # Options and arguments of the prefix itself (timeout 30, xargs -P 2 -I{}, flock 9).
                while words and (words[0].startswith("-") or re.match(r"^[0-9.]+[smh]?$", words[0])
                                 or words[0].startswith("{")):
                    words.pop(0)
            else:
                break
        if not words:
            continue
        w = words[0]
        if w in ("for", "case", "select", "function", "[[", "[", "declare", "local", "export"):
            continue
        m = re.match(r"^\$\{?[A-Za-z_][A-Za-z0-9_]*\}?-((?:g\+\+|gcc|c\+\+|windres|objdump|dlltool|strip)[A-Za-z0-9+._-]*)$", w)
        if m:
            # A cross tool named through its target prefix: both targets we build for.
            found.update(t + "-w64-mingw32-" + m.group(1) for t in ("i686", "x86_64"))
            continue
        if w.startswith("/"):
            w = os.path.basename(w) if re.match(r"^/(usr/)?s?bin/", w) else ""
        if w and NAME.match(w) and w not in SHELL_WORDS and w not in functions and not w.endswith(")"):
            found.add(w)
    return found


def shell_functions(text):
    return set(re.findall(r"^\s*(?:function\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*\(\)", text, re.M))


def cmake_targets(text):
    return set(re.findall(r"\b(?:add_executable|add_library|add_custom_target|suite_\w+)\(\s*([A-Za-z0-9_.+-]+)", text))


def cmake_commands(text):
    text = re.sub(r"#[^\n]*", "", text)
    found = set(re.findall(r"\bCOMMAND\s+([A-Za-z][A-Za-z0-9+._-]*)\b(?![:}])", text))
    for args in re.findall(r"find_program\s*\(([^)]*)\)", text, re.I):
        words = args.split()[1:]
        if words and words[0] == "NAMES":
            words = words[1:]
        for w in words:
            if w.isupper():
                break
            found.add(w)
    return {w for w in found if not w.startswith("$")}


def python_commands_and_modules(text, path):
    commands, modules = set(), set()
    try:
        tree = ast.parse(text, path)
    except SyntaxError:
        return commands, modules
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            modules.update(a.name.split(".")[0] for a in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
            modules.add(node.module.split(".")[0])
        elif isinstance(node, ast.Call) and node.args:
            name = getattr(node.func, "attr", getattr(node.func, "id", ""))
            if name not in ("run", "call", "check_call", "check_output", "Popen", "system"):
                continue
            first = node.args[0]
            if isinstance(first, (ast.List, ast.Tuple)) and first.elts:
                first = first.elts[0]
            if isinstance(first, ast.Constant) and isinstance(first.value, str) and first.value:
                commands.add(os.path.basename(first.value.split()[0]))
    return commands, modules


def source_commands(text):
    """First words of the command lines test sources hand to the host shell."""
    found = set()
    for m in re.finditer(r'\b(?:Shell|system|popen|StartHostProgram|Capture\w*)\(\s*"([^"\\]*)', text):
        words = m.group(1).split()
        while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
            words.pop(0)  # an environment setting before the command
        if words:
            found.add(os.path.basename(words[0]))
    return found


def run(args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def which(name):
    for d in SYSTEM_PATH:
        p = os.path.join(d, name)
        if os.path.isfile(p) and os.access(p, os.X_OK):
            return p
    return None


def package_files():
    """Every installed file and its package, from dpkg's own lists (one dpkg -S per file is slow)."""
    owners = {}
    info = "/var/lib/dpkg/info"
    for name in os.listdir(info):
        if name.endswith(".list"):
            pkg = name[:-5].split(":")[0]
            with open(os.path.join(info, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    owners.setdefault(line.rstrip("\n"), pkg)
    return owners


def owner(path, owners):
    # dpkg names files by the path it installed: /bin and /usr/bin are one folder on merged-/usr.
    for p in (path, os.path.realpath(path)):
        for q in (p, p[4:] if p.startswith("/usr/") else "/usr" + p):
            if q in owners:
                return owners[q]
    return None


def main():
    top, packages = sys.argv[1], sys.argv[2:]
    files = run(["git", "-C", top, "ls-files"]).split("\n")
    shell, cmake, python, sources = [], [], [], []
    for f in files:
        if not f:
            continue
        p = os.path.join(top, f)
        if f.endswith(".sh") or f in (".ci/run", "harness/winerun", "harness/wineloader"):
            shell.append(p)
        elif f.endswith(".cmake") or os.path.basename(f) == "CMakeLists.txt":
            cmake.append(p)
        elif f.endswith(".py"):
            python.append(p)
        elif f.endswith((".cpp", ".h")) and "/tests/" in f:
            sources.append(p)
    texts = {p: open(p, encoding="utf-8", errors="replace").read() for p in shell + cmake + python + sources}
    functions = set()
    for p in shell:
        functions |= shell_functions(texts[p])
    local = {os.path.basename(f) for f in files}
    for p in cmake:
        local |= cmake_targets(texts[p])
    commands, modules = {}, {}
    for p in shell:
        for c in shell_commands(texts[p], functions):
            commands.setdefault(c, p)
    for p in cmake:
        for c in cmake_commands(texts[p]):
            commands.setdefault(c, p)
    for p in sources:
        for c in source_commands(texts[p]):
            commands.setdefault(c, p)
    for p, text in texts.items():
        # Cross tools are often named in a variable or a toolchain file rather than run by name.
        for c in re.findall(r"\b(?:i686|x86_64)-w64-mingw32-(?:g\+\+|gcc|c\+\+|windres|objdump|dlltool|strip|ar|ranlib|nm|ld)\b(?:-[a-z]+\b)?", text):
            commands.setdefault(c, p)
    for p in python:
        cmds, mods = python_commands_and_modules(texts[p], p)
        for c in cmds:
            commands.setdefault(c, p)
        for m in mods:
            modules.setdefault(m, p)

    provided = set()
    for line in run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                     "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"] + packages).split("\n"):
        if line and not line.startswith(" "):
            provided.add(line.split(":")[0].strip("<>"))
    for line in run(["dpkg-query", "-W", "-f", "${Package} ${Essential} ${Priority}\n"]).split("\n"):
        parts = line.split()
        if len(parts) >= 3 and (parts[1] == "yes" or parts[2] == "required"):
            provided.add(parts[0])

    owners = package_files()
    problems = []

    def judge(what, path, how, where):
        """Adds a problem when the file at `path` is missing or no listed package provides it."""
        whence = f"({how} by {os.path.relpath(where, top)})"
        if not path:
            problems.append(f"{what}: not installed {whence}")
            return
        pkg = owner(path, owners)
        if pkg not in provided:
            problems.append(f"{what}: from {pkg or 'no package'}, which scripts/setup.sh does not install {whence}")

    for name, where in sorted(commands.items()):
        if name not in local:
            judge(name, which(name), "run", where)
    python3 = which("python3")
    stdlib = set(run([python3, "-c", "import sys; print(' '.join(sys.stdlib_module_names))"]).split()) if python3 else set()
    local_modules = {os.path.splitext(os.path.basename(f))[0] for f in files if f.endswith(".py")}
    for name, where in sorted(modules.items()):
        if name in stdlib or name in local_modules or name == "__future__":
            continue
        origin = run([python3, "-c", f"import importlib.util as u; s = u.find_spec('{name}'); print(s.origin if s else '')"]).strip() if python3 else ""
        judge(f"python module {name}", origin, "imported", where)
    for p in problems:
        print("check: " + p)
    print(f"check: {len(commands)} programs and {len(modules)} python modules looked at, {len(problems)} not provided")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
