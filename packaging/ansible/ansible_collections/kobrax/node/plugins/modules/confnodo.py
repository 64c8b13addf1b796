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
    details: The changed names' lines before and after, as C(confnodo --show) writes them
      (a key digit's value masked unless I(show_key) is set).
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
      - Names left out keep their values. When empty (and no I(apply_files)) the module
        only reads the configuration.
      - The key digits (C(key1) ... C(key5)) given here are masked in the options the
        module echoes back (what C(-v) shows) and in the line it logs on the managed
        host; I(key) is the option Ansible itself keeps secret (C(no_log)).
    type: dict
    default: {}
  apply_files:
    description:
      - Files of settings on the managed host, in the form C(confnodo --apply) reads
        (the lines of C(--show), or its JSON object), applied in order, a later one's
        value winning over an earlier one's; I(settings) and I(key) win over them all.
      - A name given twice within one file is refused, as C(confnodo --apply) refuses it.
    type: list
    elements: path
    default: []
  key:
    description:
      - The node's password key digits, C(key1) first, as one text of five digits
        (quote it in YAML, C("03141"), or a leading zero is lost).
      - A C(no_log) option, so Ansible masks it wherever it shows or logs the task's
        options. Not together with C(key1) ... C(key5) in I(settings).
    type: str
  show_key:
    description:
      - Return the key digits in the clear in I(config), I(changes), the diff and
        confnodo's messages. By default each is C(********), and a changed key is
        still in I(changes), its old and new value masked.
    type: bool
    default: false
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
  backup_suffix:
    description:
      - The suffix of a simple backup in place of C(~), as confnodo's C(--suffix) (else
        C(SIMPLE_BACKUP_SUFFIX) in the module's environment on the managed host).
    type: str
notes:
  - Like C(confnodo --set) and C(--apply), the task takes the image's lock; while an
    editor is open on the image it fails (confnodo's status 75), in check mode too.
  - In check mode the configuration returned is the one the image would hold.
  - The key digits (C(key1) ... C(key5)) are masked in everything the module returns
    unless I(show_key) is set; give them in I(key) to keep them out of Ansible's output
    and log as Ansible keeps its no_log options.
  - A relative I(image) or file of I(apply_files) is taken from the module's working
    directory on the managed host; a path that begins with a dash is no option.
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

- name: Shared settings, the node's own, then its key (kept secret)
  kobrax.node.confnodo:
    image: /srv/nodo1/VRKNODE1.IMG
    apply_files:
      - /etc/kobrax/common.conf
      - /etc/kobrax/nodo1.conf
    key: "{{ vault_nodo1_key }}"
    backup: simple
    backup_suffix: .prima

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
    - A key digit's old and new values are C(********) unless I(show_key) is set.
  returned: always
  type: dict
  sample: {"port1.baud": {"old": 1200, "new": 4800}, "key2": {"old": "********", "new": "********"}}
config:
  description:
    - The whole configuration as C(confnodo --show --json) gives it after the store (in
      check mode as the store would leave it) - numbers as numbers, yes/no values as
      booleans, texts as strings.
    - The key digits are C(********) unless I(show_key) is set.
  returned: always
  type: dict
  sample: {"call": "IK0KBX", "alias": "KOBRAX", "key1": "********", "cpu_speed": 9830400, "port1.baud": 4800, "port1.kiss": false}
'''

import json
import os
import shutil

from ansible_collections.kobrax.node.plugins.module_utils.keydigits import (
    KEY_NAMES, KeyDigits, KeyModule, key_settings)
from ansible_collections.kobrax.node.plugins.module_utils.nodetools import (
    fail_with_message, program_path, run_program)


def backup_arguments(value, suffix):
    """confnodo's backup options for the module's backup value (bool or GNU control)
    and its backup_suffix."""
    suffix = ['--suffix=' + suffix] if suffix else []
    if isinstance(value, bool):
        return ['--backup'] + suffix if value else []
    text = str(value)
    # A boolean that a template turned into text; any other word is a control.
    if text.lower() in ('true', 'yes'):
        return ['--backup'] + suffix
    if text.lower() in ('false', 'no', ''):
        return []
    return ['--backup=' + text] + suffix


class Image:
    """One node image and the confnodo that reads and stores it."""

    def __init__(self, module, program, path, keys):
        self.module = module
        self.program = program
        self.path = path
        self.keys = keys

    def run(self, options, data=None, accepted=(0,)):
        # --image=PATH: a path that begins with a dash is no option.
        args = [self.program, '--image=' + self.path] + options
        rc, out, err = run_program(self.module, args, data)
        if rc not in accepted:
            fail_with_message(self.module, args, rc, self.keys.text(out), self.keys.text(err))
        return out

    def run_json(self, options, data=None, accepted=(0,)):
        out = self.run(options, data, accepted)
        try:
            return json.loads(out)
        except ValueError:
            self.module.fail_json(msg='confnodo non ha dato JSON leggibile: %s' % self.keys.text(out[:200]))

    def configuration(self):
        return self.run_json(['--show', '--json'])

    def shown_lines(self):
        """The lines of --show by name (the group headings left out)."""
        lines = {}
        for line in self.run(['--show']).splitlines():
            if line and not line.startswith('#'):
                lines[line.split(' =', 1)[0]] = line
        return lines

    def apply(self, files, settings, dry_run, backup=()):
        """confnodo's own report of the store (or of what it would store): the files in
        order, then the settings (standard input) over them."""
        options = ['--apply=' + path for path in files]
        data = None
        if settings or not files:
            options.append('--apply=-')
            data = json.dumps(settings)
        options += ['--json'] + list(backup)
        if dry_run:
            options.append('--dry-run')
        return self.run_json(options, data, accepted=(0, 3) if dry_run else (0,))


def lines_after_dry_run(module, image, files, settings):
    """The --show lines the image would hold: the settings stored into a copy of it in
    the module's own temporary directory (removed when the module ends), so that the
    program itself writes them."""
    copy = Image(module, image.program, os.path.join(module.tmpdir, 'check.IMG'), image.keys)
    shutil.copyfile(image.path, copy.path)
    copy.apply(files, settings, dry_run=False)
    return copy.shown_lines()


def task_settings(module):
    """The settings, and key1 ... key5 from the key option."""
    settings = dict(module.params['settings'])
    key = module.params['key']
    if key is not None:
        given = [name for name in KEY_NAMES if name in settings]
        if given:
            module.fail_json(msg='key e settings.%s insieme: le cifre della chiave vanno date una volta sola'
                             % given[0])
        settings.update(key_settings(module, key))
    return settings


def main():
    module = KeyModule(
        argument_spec=dict(
            image=dict(type='path', required=True),
            settings=dict(type='dict', default={}),
            apply_files=dict(type='list', elements='path', default=[]),
            key=dict(type='str', no_log=True),
            show_key=dict(type='bool', default=False),
            backup=dict(type='raw', default=False),
            backup_suffix=dict(type='str'),
            executable=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    keys = KeyDigits(module.params['show_key'])
    image = Image(module, program_path(module, 'confnodo'), module.params['image'], keys)
    settings = task_settings(module)
    files = module.params['apply_files']
    storing = bool(settings or files)

    before = image.shown_lines() if module._diff and storing else {}
    if storing:
        backup = backup_arguments(module.params['backup'], module.params['backup_suffix'])
        report = image.apply(files, settings, module.check_mode, backup)
    else:
        report = {'changed': False, 'changes': {}}
    changes = report.get('changes', {})

    config = image.configuration()
    if module.check_mode:
        config.update((name, change['new']) for name, change in changes.items())
    result = dict(changed=bool(report.get('changed')), changes=keys.changes(changes), config=keys.config(config))

    if module._diff:
        after = {}
        if changes:
            after = lines_after_dry_run(module, image, files, settings) if module.check_mode else image.shown_lines()
        names = [name for name in before if name in changes]
        result['diff'] = dict(
            before_header=image.path, after_header=image.path,
            before=keys.text(''.join(before[name] + '\n' for name in names)),
            after=keys.text(''.join(after[name] + '\n' for name in names if name in after)))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
