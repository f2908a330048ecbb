# The collection as an administrator gets it: the tarball ansible-galaxy
# builds and installs, and the files cmake --install (and so the .deb) puts
# where ansible-core looks.
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

import yaml

from conftest import COLLECTION, FIXTURES, SOURCE

MODULES = ["boot_entry", "boot_order", "boot_facts", "asf_table_facts"]


def version():
    with open(os.path.join(COLLECTION, "galaxy.yml")) as handle:
        return yaml.safe_load(handle)["version"]


def ansible_env(tmp_path, collections):
    return dict(os.environ, ANSIBLE_HOME=str(tmp_path / "ansible-home"), ANSIBLE_COLLECTIONS_PATH=str(collections),
                ANSIBLE_CONFIG=str(tmp_path / "ansible.cfg"), ANSIBLE_NOCOLOR="1")


def found_by_ansible(tmp_path, collections):
    """ansible-galaxy lists the collection there, and ansible-doc reads every module."""
    (tmp_path / "ansible.cfg").write_text("[defaults]\n")
    env = ansible_env(tmp_path, collections)
    run = subprocess.run(["ansible-galaxy", "collection", "list", "kesto.firmware", "--format", "json"],
                         capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    listed = json.loads(run.stdout)
    assert [found["kesto.firmware"]["version"] for found in listed.values()] == [version()], listed
    run = subprocess.run(["ansible-doc", "--json"] + ["kesto.firmware." + name for name in MODULES],
                         capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    assert sorted(json.loads(run.stdout)) == sorted("kesto.firmware." + name for name in MODULES)
    return env


def test_the_galaxy_tarball_installs_and_runs(tmp_path):
    built = tmp_path / "built"
    run = subprocess.run(["ansible-galaxy", "collection", "build", "--output-path", str(built), COLLECTION],
                         capture_output=True, text=True, env=dict(os.environ, ANSIBLE_HOME=str(tmp_path / "h")))
    assert run.returncode == 0, run.stderr
    tarball = built / ("kesto-firmware-%s.tar.gz" % version())
    with tarfile.open(tarball) as archive:
        names = archive.getnames()
    for name in ["MANIFEST.json", "FILES.json", "meta/runtime.yml", "plugins/module_utils/firmware_tools.py"] + [
            "plugins/modules/%s.py" % module for module in MODULES]:
        assert name in names, name
    assert not [name for name in names if "__pycache__" in name or name.startswith("tests/output")]
    collections = tmp_path / "collections"
    run = subprocess.run(["ansible-galaxy", "collection", "install", "-p", str(collections), str(tarball)],
                         capture_output=True, text=True, env=ansible_env(tmp_path, collections))
    assert run.returncode == 0, run.stderr
    env = found_by_ansible(tmp_path, collections)
    # A module of the installed collection runs.
    run = subprocess.run(
        ["ansible", "localhost", "-c", "local", "-m", "kesto.firmware.boot_facts", "-a",
         json.dumps(dict(efivars=os.path.join(FIXTURES, "efivars"), bin_dir=os.environ["KESTO_BIN_DIR"], resolve=False))],
        capture_output=True, text=True, env=dict(env, ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3"))
    assert run.returncode == 0, run.stdout + run.stderr
    assert '"boot_order": [' in run.stdout and '"0003"' in run.stdout


def test_cmake_install_puts_it_where_ansible_core_looks(tmp_path):
    prefix = tmp_path / "prefix"
    run = subprocess.run(["cmake", "--install", os.environ["KESTO_BUILD_DIR"], "--prefix", str(prefix),
                          "--component", "ansible"], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    collections = prefix / "share" / "ansible" / "collections"
    installed = collections / "ansible_collections" / "kesto" / "firmware"
    for name in ["galaxy.yml", "README.md", "meta/runtime.yml"] + ["plugins/modules/%s.py" % m for m in MODULES]:
        assert (installed / name).is_file(), name
    assert not (installed / "tests").exists()
    assert not [p for p in installed.rglob("__pycache__")]
    found_by_ansible(tmp_path, collections)


# ansible-test's other sanity tests (ansible-doc, import, pep8, pylint,
# runtime-metadata, validate-modules, yamllint) install their own virtual
# environments with pip from the network, so they cannot run offline; the
# documentation is checked against the option lists in tests/unit instead.
NEEDS_NETWORK = ["ansible-doc", "import", "pep8", "pylint", "runtime-metadata", "validate-modules", "yamllint"]


def test_ansible_test_sanity_offline(tmp_path):
    # Inside a git work tree (the build tree is one) ansible-test takes only
    # the files git knows, here none: the copy goes to the system's temp.
    outside = tempfile.mkdtemp(prefix="kesto-sanity-")
    try:
        sanity(outside, tmp_path)
    finally:
        shutil.rmtree(outside, ignore_errors=True)


def sanity(outside, tmp_path):
    tree = os.path.join(outside, "ansible_collections", "kesto", "firmware")
    shutil.copytree(COLLECTION, tree, ignore=shutil.ignore_patterns("__pycache__", "output"))
    argv = ["ansible-test", "sanity", "--local", "--python", "%d.%d" % sys.version_info[:2]]
    for test in NEEDS_NETWORK:
        argv += ["--skip-test", test]
    run = subprocess.run(argv, capture_output=True, text=True, cwd=str(tree),
                         env=dict(os.environ, HOME=str(tmp_path / "home"), ANSIBLE_HOME=str(tmp_path / "home")))
    assert run.returncode == 0, run.stdout + run.stderr
    assert "All targets skipped" not in run.stdout + run.stderr
    assert 'Running sanity test "shebang"' in run.stdout
