# Each module's DOCUMENTATION says what options the module takes, its EXAMPLES
# use only what it documents, and ansible-doc renders all three blocks.
import importlib
import json
import os
import subprocess

import pytest
import yaml

from conftest import COLLECTION, collections_path

MODULES = ["boot_entry", "boot_order", "boot_facts", "asf_table_facts"]


def load(name):
    return importlib.import_module("ansible_collections.kesto.firmware.plugins.modules." + name)


def documented_options(module):
    """The module's own options and those of the collection's fragments it names."""
    documented = yaml.safe_load(module.DOCUMENTATION)
    options = dict(documented["options"])
    for fragment in documented.get("extends_documentation_fragment", []):
        namespace, collection, name = fragment.split(".")
        assert (namespace, collection) == ("kesto", "firmware"), fragment
        source = importlib.import_module("ansible_collections.kesto.firmware.plugins.doc_fragments." + name)
        options.update(yaml.safe_load(source.ModuleDocFragment.DOCUMENTATION)["options"])
    return options


@pytest.mark.parametrize("name", MODULES)
def test_the_documentation_is_the_option_list(name):
    module = load(name)
    documented = yaml.safe_load(module.DOCUMENTATION)
    assert documented["module"] == name
    options = documented_options(module)
    options_taken = module.module_options()
    assert sorted(options) == sorted(options_taken)
    for option, rule in options_taken.items():
        doc = options[option]
        assert doc["type"] == rule.get("type", "str"), option
        assert doc.get("default") == rule.get("default"), option
        assert doc.get("choices") == rule.get("choices"), option
        assert doc.get("elements") == rule.get("elements"), option
        assert doc.get("description"), option
    for line in module.DOCUMENTATION.splitlines():
        # ansible-core 2.14 renders I() and C(), not the later O() and V().
        assert "O(" not in line and "V(" not in line, line


@pytest.mark.parametrize("name", MODULES)
def test_the_examples_use_documented_options(name):
    module = load(name)
    options = set(documented_options(module))
    examples = yaml.safe_load(module.EXAMPLES)
    used = [task["kesto.firmware." + name] for task in examples if "kesto.firmware." + name in task]
    assert used, name
    for arguments in used:
        assert set(arguments or {}) <= options, arguments
    assert isinstance(yaml.safe_load(module.RETURN), dict)


def test_ansible_doc_renders_every_module(tmp_path):
    env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=collections_path(), ANSIBLE_HOME=str(tmp_path))
    run = subprocess.run(["ansible-doc", "--json"] + ["kesto.firmware." + name for name in MODULES],
                         capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    docs = json.loads(run.stdout)
    for name in MODULES:
        doc = docs["kesto.firmware." + name]
        assert doc["doc"]["short_description"] and doc["examples"] and doc["return"], name
        assert doc["doc"]["collection"] == "kesto.firmware"
    # And as text, the way an administrator reads it.
    run = subprocess.run(["ansible-doc", "kesto.firmware.boot_entry"], capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    for heading in ("OPTIONS", "EXAMPLES:", "RETURN VALUES:"):
        assert heading in run.stdout
    assert run.stdout.startswith("> KESTO.FIRMWARE.BOOT_ENTRY")


def test_the_collection_version_is_the_projects():
    with open(os.path.join(COLLECTION, "galaxy.yml")) as handle:
        galaxy = yaml.safe_load(handle)
    with open(os.path.join(os.path.dirname(COLLECTION), "CMakeLists.txt")) as handle:
        project = [line for line in handle if line.startswith("project(")][0]
    assert " VERSION %s " % galaxy["version"] in project
    assert (galaxy["namespace"], galaxy["name"]) == ("kesto", "firmware")
