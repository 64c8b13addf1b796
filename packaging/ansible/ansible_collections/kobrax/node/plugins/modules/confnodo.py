#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 KOBRAX node tools maintainers <sysop@kobrax.invalid>

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: confnodo
short_description: Set the configuration inside a KOBRAX node image
version_added: "1.0.0"
description:
  - Applies settings to the configuration block of a node image (C(VRKNODE1.IMG)) with
    C(confnodo --apply), which takes each value as the editor's field would and stores
    them as the editor's F2 does, whole or not at all; a value equal to the image's
    own is left as it is.
  - Whether the task changed anything comes from confnodo's own report (C(--json)),
    never from comparing files.
  - Returns the whole configuration, as C(confnodo --show --json) gives it.
  - A value confnodo refuses (or a name it does not know, or a failed check of the port
    grid) fails the task with confnodo's message, and the image is left as it was.
extends_documentation_fragment:
  - action_common_attributes
  - kobrax.node.program
attributes:
  check_mode:
    support: full
    details: Runs C(confnodo --dry-run), which writes nothing; status 3 is "would change".
  diff_mode:
    support: full
    details: The changed names' lines before and after, as C(confnodo --show) writes them.
  platform:
    platforms: posix
options:
  image:
    description:
      - The node image's path on the managed host.
    type: path
    required: true
  settings:
    description:
      - The values to set, by the names of C(confnodo --show) (C(call), C(alias),
        C(key1), C(cpu_speed), C(port1.baud), C(port3.kiss), C(transparent1), ...).
      - Typed as C(confnodo --show --json) types them - numbers as numbers, yes/no values
        as booleans, texts as strings. Quote a text that YAML would read as a number
        (for example C(alias) C("1234")).
      - They are handed to C(confnodo --apply -) as one JSON object on standard input,
        so no value needs quoting for a shell.
      - Names left out keep their values. When empty the module only reads the
        configuration.
    type: dict
    default: {}
  backup:
    description:
      - Keeps the image as it was before a store that changes it, as confnodo's
        C(--backup) does.
      - C(true) is C(--backup) alone, whose control is the one C(VERSION_CONTROL) names in
        the module's environment on the managed host, else C(existing). A string is a
        control, C(--backup=CONTROL) - C(none)/C(off), C(numbered)/C(t) (every state
        kept, C(VRKNODE1.IMG.~1~), C(.~2~), ...), C(existing)/C(nil) (numbered where
        numbered backups are there, else simple), C(simple)/C(never)
        (C(VRKNODE1.IMG~), replaced at each store) - as cp, mv and install take it.
    type: raw
    default: false
notes:
  - Like C(confnodo --set) and C(--apply), the task takes the image's lock; while an
    editor is open on the image it fails (confnodo's status 75), in check mode too.
  - In check mode the configuration returned is the one the image would hold.
  - The configuration returned, like C(confnodo --show), holds the key digits
    (C(key1) ... C(key5)); give the task C(no_log) where Ansible's output or log is read
    by others.
seealso:
  - module: kobrax.node.prepcar
author:
  - KOBRAX node tools maintainers (sysop@kobrax.invalid)
'''

EXAMPLES = r'''
- name: The node's identity and its KISS port
  kobrax.node.confnodo:
    image: /srv/nodo1/VRKNODE1.IMG
    settings:
      call: IW2XYZ
      alias: MILANO
      port1.baud: 4800
      port3.kiss: true
      transparent1: IR3AB
    backup: numbered

- name: Read the configuration alone
  kobrax.node.confnodo:
    image: /srv/nodo1/VRKNODE1.IMG
  register: node

- name: Its call sign
  ansible.builtin.debug:
    msg: "{{ node.config.call }}"
'''

RETURN = r'''
changes:
  description:
    - What changed (in check mode what would change), by name, with the old and the new
      value typed as in I(config). Empty when nothing changed.
  returned: always
  type: dict
  sample: {"port1.baud": {"old": 1200, "new": 4800}, "port3.kiss": {"old": false, "new": true}}
config:
  description:
    - The whole configuration as C(confnodo --show --json) gives it after the store (in
      check mode as the store would leave it) - numbers as numbers, yes/no values as
      booleans, texts as strings.
  returned: always
  type: dict
  sample: {"call": "IK0KBX", "alias": "KOBRAX", "key1": 3, "cpu_speed": 9830400, "port1.baud": 4800, "port1.kiss": false}
'''

import json
import os
import shutil

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kobrax.node.plugins.module_utils.nodetools import (
    fail_with_message, program_path, run_program)


def backup_arguments(value):
    """confnodo's backup option for the module's backup value: bool or GNU control."""
    if isinstance(value, bool):
        return ['--backup'] if value else []
    text = str(value)
    # A boolean that a template turned into text; any other word is a control.
    if text.lower() in ('true', 'yes'):
        return ['--backup']
    if text.lower() in ('false', 'no', ''):
        return []
    return ['--backup=' + text]


class Image:
    """One node image and the confnodo that reads and stores it."""

    def __init__(self, module, program, path):
        self.module = module
        self.program = program
        self.path = path

    def run(self, options, data=None, accepted=(0,)):
        args = [self.program, '--image', self.path] + options
        rc, out, err = run_program(self.module, args, data)
        if rc not in accepted:
            fail_with_message(self.module, args, rc, out, err)
        return out

    def run_json(self, options, data=None, accepted=(0,)):
        out = self.run(options, data, accepted)
        try:
            return json.loads(out)
        except ValueError:
            self.module.fail_json(msg='confnodo non ha dato JSON leggibile: %s' % out[:200])

    def configuration(self):
        return self.run_json(['--show', '--json'])

    def shown_lines(self):
        """The lines of --show by name (the group headings left out)."""
        lines = {}
        for line in self.run(['--show']).splitlines():
            if line and not line.startswith('#'):
                lines[line.split(' =', 1)[0]] = line
        return lines

    def apply(self, settings, dry_run, backup=()):
        """confnodo's own report of the store (or of what it would store)."""
        options = ['--apply', '-', '--json'] + list(backup)
        if dry_run:
            options.append('--dry-run')
        return self.run_json(options, json.dumps(settings), accepted=(0, 3) if dry_run else (0,))


def lines_after_dry_run(module, image, settings):
    """The --show lines the image would hold: the settings stored into a copy of it in
    the module's own temporary directory, so that the program itself writes them."""
    copy = Image(module, image.program, os.path.join(module.tmpdir, 'check.IMG'))
    shutil.copyfile(image.path, copy.path)
    copy.apply(settings, dry_run=False)
    return copy.shown_lines()


def main():
    module = AnsibleModule(
        argument_spec=dict(
            image=dict(type='path', required=True),
            settings=dict(type='dict', default={}),
            backup=dict(type='raw', default=False),
            executable=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    image = Image(module, program_path(module, 'confnodo'), module.params['image'])
    settings = module.params['settings']

    before = image.shown_lines() if module._diff and settings else {}
    if settings:
        report = image.apply(settings, module.check_mode, backup_arguments(module.params['backup']))
    else:
        report = {'changed': False, 'changes': {}}
    changes = report.get('changes', {})

    config = image.configuration()
    if module.check_mode:
        config.update((name, change['new']) for name, change in changes.items())
    result = dict(changed=bool(report.get('changed')), changes=changes, config=config)

    if module._diff:
        after = {}
        if changes:
            after = lines_after_dry_run(module, image, settings) if module.check_mode else image.shown_lines()
        names = [name for name in before if name in changes]
        result['diff'] = dict(
            before_header=image.path, after_header=image.path,
            before=''.join(before[name] + '\n' for name in names),
            after=''.join(after[name] + '\n' for name in names if name in after))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
