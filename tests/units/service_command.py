#!/usr/bin/python3
"""Runs what transfer-speed-check@.service runs, as systemd would run it, for test checks whose
configuration is missing, incomplete or whole (with spaces, quotes and $ in its paths): its
ExecStartPre= and ExecStart= read from the unit file, the instance name and the configuration's
variables put in as systemd puts them in, the program, the configuration folder and the metrics
folder moved into the test's folder. Exits 77 where the program has no --metrics yet, once
everything before it has been checked.

Usage: service_command.py UNIT_FILE PROGRAM WORK_FOLDER
"""
import os
import re
import shlex
import shutil
import subprocess
import sys

INSTANCE = "nightly-usb"
PROGRAM = "/usr/bin/transfer-speed"
CHECKS = "/etc/transfer-speed/checks/"
TEXTFILES = "/var/lib/prometheus/node-exporter/"


def service_settings(path):
    """The [Service] section's settings, each name with its values in order."""
    settings, section = {}, None
    with open(path, encoding="utf-8") as unit:
        for line in unit:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("["):
                section = line
                continue
            if section == "[Service]":
                name, value = line.split("=", 1)
                settings.setdefault(name.strip(), []).append(value.strip())
    return settings


def specifiers(text):
    return re.sub(r"%(.)", lambda m: {"i": INSTANCE, "%": "%"}[m.group(1)], text)


def environment_file(path):
    """KEY=VALUE lines as systemd reads an EnvironmentFile: double quotes with backslash escapes,
    single quotes taken as they are."""
    variables = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            key, value = line.split("=", 1)
            value = value.strip()
            if value[:1] == "'":
                value = value[1:value.index("'", 1)]
            elif value[:1] == '"':
                value = re.sub(r'\\(["\\`$])', r"\1", value[1:value.rindex('"')])
            variables[key.strip()] = value
    return variables


def command_words(line, variables, moved):
    """A command line's words after systemd's substitution: "$NAME" as a word of its own split
    into words, "${NAME}" the value whole, "$$" a "$"."""
    line = specifiers(line)
    for real, test in moved.items():
        line = line.replace(real, test)
    words = []
    for word in shlex.split(line):
        if re.fullmatch(r"\$[A-Za-z_][A-Za-z0-9_]*", word):
            words += shlex.split(variables.get(word[1:], ""))
            continue
        words.append(re.sub(r"\$\$|\$\{([A-Za-z_][A-Za-z0-9_]*)\}",
                            lambda m: "$" if m.group(0) == "$$" else variables.get(m.group(1), ""), word))
    return words


def main():
    unit, program, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    checks, textfiles, state = (os.path.join(work, name) for name in ("checks", "textfile", "state"))
    for folder in (checks, textfiles, state):
        os.makedirs(folder)
    moved = {PROGRAM: program, CHECKS: checks + "/", TEXTFILES: textfiles + "/"}
    settings = service_settings(unit)
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)
            print("FAIL:", what)

    expect(settings.get("Type") == ["oneshot"], "the service is not Type=oneshot")
    expect(settings.get("EnvironmentFile") == ["-" + CHECKS + "%i.conf"],
           "EnvironmentFile is not -%s%%i.conf: %s" % (CHECKS, settings.get("EnvironmentFile")))
    config = os.path.join(checks, INSTANCE + ".conf")

    def run(name, line, variables):
        words = command_words(line, variables, moved)
        environment = dict(os.environ, STATE_DIRECTORY=state, LC_ALL="C.UTF-8")
        ran = subprocess.run(words, cwd=work, env=environment, capture_output=True, text=True, timeout=120)
        print("%s: %s\n  status %d\n  %s" % (name, words, ran.returncode, (ran.stdout + ran.stderr).strip()))
        return ran

    expect(settings.get("ExecStartPre"), "the service checks nothing before the copy")

    def check_before(variables):
        ran = None
        for line in settings.get("ExecStartPre", []):
            ran = run("ExecStartPre", line, variables)
            if ran.returncode != 0:
                return ran
        return ran

    # What the check before the copy says where the configuration will not do.
    source_folder = os.path.join(work, "sample files")
    os.makedirs(source_folder)
    source = os.path.join(source_folder, 'sample; $(touch pwned) "one" `touch pwned`.bin')
    with open(source, "wb") as sample:
        sample.write(os.urandom(3 << 20))
    target = os.path.join(work, "backup drive")
    os.makedirs(target)
    destination = os.path.join(target, "speed check.bin")
    with open(destination, "wb") as existing:
        existing.write(b"keep me")
    for name, text, said in (
            ("no configuration", None, config + " is missing"),
            ("no SOURCE", 'DESTINATION="%s"\n' % destination, config + " sets no SOURCE="),
            ("no DESTINATION", "SOURCE='%s'\n" % source, config + " sets no DESTINATION="),
            ("an empty SOURCE", 'SOURCE=""\nDESTINATION="%s"\n' % destination, config + " sets no SOURCE=")):
        if text is None:
            variables = {}
        else:
            with open(config, "w", encoding="utf-8") as file:
                file.write(text)
            variables = environment_file(config)
        ran = check_before(variables)
        if ran is None:
            break
        expect(ran.returncode != 0, name + ": the check before the copy let it go on")
        expect(said in ran.stderr, name + ": the check did not say '%s'" % said)

    # A whole configuration: the check lets it through, nothing in the paths runs as a command.
    with open(config, "w", encoding="utf-8") as file:
        file.write("# a test check\nSOURCE='%s'\nDESTINATION=\"%s\"\nOPTIONS=\"--verify --repeat 2\"\n"
                   % (source, destination))
    variables = environment_file(config)
    expect(variables["SOURCE"] == source, "the test's configuration reads back as another SOURCE")
    ran = check_before(variables)
    expect(ran is not None and ran.returncode == 0, "a whole configuration: the check before the copy failed")
    expect(not os.path.exists(os.path.join(work, "pwned")), "a SOURCE's text ran as a command")

    help_text = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    if "--metrics" not in help_text:
        print("SKIPPED: needs --metrics")
        return 77

    (line,) = settings["ExecStart"]
    ran = run("ExecStart", line, variables)
    expect(ran.returncode == 0, "ExecStart failed")
    with open(destination, "rb") as existing:
        expect(existing.read() == b"keep me", "the file at DESTINATION was changed")
    expect(sorted(os.listdir(target)) == ["speed check.bin"], "the copy left files: %s" % os.listdir(target))
    metrics = os.path.join(textfiles, "transfer-speed-%s.prom" % INSTANCE)
    text = open(metrics, encoding="utf-8").read() if os.path.exists(metrics) else ""
    expect(re.search(r'^transfer_speed_success\{[^}]*check="%s"[^}]*\} 1$' % INSTANCE, text, re.M),
           "no transfer_speed_success 1 labelled check=\"%s\" in %s:\n%s" % (INSTANCE, metrics, text))
    expect(os.listdir(state), "no history in $STATE_DIRECTORY")

    # A path that reads as an option is a path; a mistake in OPTIONS turns yesterday's success off.
    def success_after(variables):
        ran = run("ExecStart", line, variables)
        found = re.search(r'^transfer_speed_success\{[^}]*check="%s"[^}]*\} (\d)$' % INSTANCE,
                          open(metrics, encoding="utf-8").read() if os.path.exists(metrics) else "", re.M)
        return ran, found.group(1) if found else None
    os.remove(metrics)
    ran, success = success_after(dict(variables, DESTINATION="--version", OPTIONS=""))
    expect(ran.returncode == 0 and success == "1" and "transfer-speed " not in ran.stdout,
           "DESTINATION=--version was not measured as a path: status %d, success %s" % (ran.returncode, success))
    ran, success = success_after(dict(variables, OPTIONS="--no-such-option"))
    expect(ran.returncode == 2 and success == "0",
           "a mistake in OPTIONS left success %s (status %d)" % (success, ran.returncode))
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("the service runs its check as configured")
    return 0


if __name__ == "__main__":
    sys.exit(main())
