# The collection's tests: the tools come from the build tree (KESTO_BIN_DIR,
# set by ctest), the collection from this source tree, the variables from
# copies of the repository's fixture folders.
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

COLLECTION = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.dirname(COLLECTION)
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")

# The unit tests import module_utils by the name Ansible gives them.
_LAYOUT = os.path.join(os.environ.get("KESTO_ANSIBLE_WORK", os.path.join(COLLECTION, "tests", "output")), "collections")


def collections_path():
    link = os.path.join(_LAYOUT, "ansible_collections", "kesto", "firmware")
    os.makedirs(os.path.dirname(link), exist_ok=True)
    if os.path.realpath(link) != COLLECTION:
        if os.path.islink(link):
            os.remove(link)
        os.symlink(COLLECTION, link)
    return _LAYOUT


sys.path.insert(0, collections_path())

# devpath's write commands lock the folder in /run/lock as root, else in
# XDG_RUNTIME_DIR, which a CI job may not have.
if os.geteuid() != 0 and not os.environ.get("XDG_RUNTIME_DIR", "").startswith("/"):
    os.environ["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="kesto-runtime-")


def lock_path(folder):
    """The lock file devpath takes for a folder of variables."""
    status = os.stat(folder)
    base = "/run/lock" if os.geteuid() == 0 else os.environ["XDG_RUNTIME_DIR"]
    return os.path.join(base, "devpath-efivars-%x-%d.lock" % (status.st_dev, status.st_ino))


@pytest.fixture(scope="session")
def bin_dir():
    folder = os.environ.get("KESTO_BIN_DIR")
    if not folder:
        pytest.fail("KESTO_BIN_DIR names no folder of built tools (ctest sets it)")
    return folder


@pytest.fixture
def efivars(tmp_path):
    """A copy of the fixture folder of variables."""
    folder = tmp_path / "efivars"
    shutil.copytree(os.path.join(FIXTURES, "efivars"), folder)
    return str(folder)


def snapshot(folder):
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as handle:
            found[name] = handle.read()
    return found


def listing(bin_dir, folder):
    run = subprocess.run([os.path.join(bin_dir, "devpath"), "boot", "--json", "--no-resolve", "--efivars", folder],
                         capture_output=True, text=True)
    return json.loads(run.stdout)


class Playbook:
    """ansible-playbook against localhost, its results read through the json
    callback, each task's by its name."""

    def __init__(self, tmp_path, bin_dir):
        self.tmp_path = tmp_path
        self.bin_dir = bin_dir

    def run(self, text, check=False, diff=False, extra_vars=None, inventory=None, path_first=False):
        playbook = self.tmp_path / "playbook.yml"
        playbook.write_text(text)
        argv = ["ansible-playbook", "-i", inventory or "localhost,", "-c", "local", str(playbook)]
        if check:
            argv.append("--check")
        if diff:
            argv.append("--diff")
        for name, value in (extra_vars or {}).items():
            argv += ["-e", json.dumps({name: value})]
        home = self.tmp_path / "ansible-home"
        # No ansible.cfg of the machine or the user changes what is tested.
        config = self.tmp_path / "ansible.cfg"
        config.write_text("[defaults]\n")
        env = dict(os.environ)
        env.update(
            ANSIBLE_COLLECTIONS_PATH=collections_path(),
            ANSIBLE_HOME=str(home),
            ANSIBLE_LOCAL_TEMP=str(home / "tmp"),
            ANSIBLE_REMOTE_TEMP=str(home / "remote"),
            ANSIBLE_STDOUT_CALLBACK="json",
            ANSIBLE_NOCOLOR="1",
            ANSIBLE_RETRY_FILES_ENABLED="0",
            ANSIBLE_PYTHON_INTERPRETER=sys.executable,
            ANSIBLE_CONFIG=str(config),
        )
        if path_first:
            env["PATH"] = self.bin_dir + os.pathsep + env.get("PATH", "")
        run = subprocess.run(argv, capture_output=True, text=True, env=env, cwd=str(self.tmp_path))
        try:
            document = json.loads(run.stdout)
        except ValueError:
            raise AssertionError("ansible-playbook gave no JSON (%s):\n%s\n%s" % (run.returncode, run.stdout, run.stderr))
        results = {}
        for play in document["plays"]:
            for task in play["tasks"]:
                results[task["task"]["name"]] = task["hosts"].get("localhost", {})
        return run.returncode, results


@pytest.fixture
def playbook(tmp_path, bin_dir):
    return Playbook(tmp_path, bin_dir)


def failed(results):
    """The failed tasks' messages, for an assertion's words."""
    return {name: result.get("msg") for name, result in results.items() if result.get("failed")}
