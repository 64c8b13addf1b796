#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 KOBRAX node tools maintainers <sysop@kobrax.invalid>

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: prepcar
short_description: Make the upload file of a KOBRAX node image
version_added: "1.0.0"
description:
  - Runs C(prepcar) to turn a node image C(NAME.IMG) into its upload file C(NAME.UPL)
    beside it, when the upload file is missing or the image is newer than it.
  - The image counts as newer when its modification time, or the time its inode last
    changed, is later than the upload file's modification time; so an older image
    copied or moved back into place gets its upload file made again too.
  - prepcar replaces the upload file whole or not at all.
extends_documentation_fragment:
  - action_common_attributes
  - kobrax.node.program
attributes:
  check_mode:
    support: full
    details: Says whether the upload file would be made, and makes nothing.
  diff_mode:
    support: none
  platform:
    platforms: posix
options:
  image:
    description:
      - The node image's path on the managed host; its name ends in C(.IMG), in upper
        case, as prepcar adds it.
    type: path
    required: true
  force:
    description:
      - Make the upload file even when it is newer than the image.
    type: bool
    default: false
seealso:
  - module: kobrax.node.confnodo
author:
  - KOBRAX node tools maintainers (sysop@kobrax.invalid)
'''

EXAMPLES = r'''
- name: The node's configuration
  kobrax.node.confnodo:
    image: /srv/nodo1/VRKNODE1.IMG
    settings:
      port1.baud: 4800

- name: Its upload file, VRKNODE1.UPL, made when the image changed
  kobrax.node.prepcar:
    image: /srv/nodo1/VRKNODE1.IMG
'''

RETURN = r'''
upload:
  description: The upload file's path.
  returned: always
  type: str
  sample: /srv/nodo1/VRKNODE1.UPL
groups:
  description: The number of groups prepcar wrote, as it prints it.
  returned: when the upload file was made
  type: int
  sample: 9326
sum:
  description: The sum of the bytes sent, as prepcar prints it.
  returned: when the upload file was made
  type: int
  sample: 7890123
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kobrax.node.plugins.module_utils.nodetools import (
    fail_with_message, program_path, run_program)

EXTENSION = '.IMG'


def modification_time(path):
    try:
        return os.stat(path).st_mtime_ns
    except FileNotFoundError:
        return None


def image_is_newer(image, upload):
    """True when the upload file is missing or older than the image's content or inode
    (and so when the image is missing: prepcar then says so, and writes nothing)."""
    made = modification_time(upload)
    try:
        status = os.stat(image)
    except FileNotFoundError:
        return True
    return made is None or max(status.st_mtime_ns, status.st_ctime_ns) > made


def main():
    module = AnsibleModule(
        argument_spec=dict(
            image=dict(type='path', required=True),
            force=dict(type='bool', default=False),
            executable=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    image = module.params['image']
    if not image.endswith(EXTENSION):
        module.fail_json(msg='Il nome dell\'immagine %s non finisce in %s' % (image, EXTENSION))
    name = image[:-len(EXTENSION)]
    upload = name + '.UPL'
    result = dict(upload=upload, changed=False)

    program = program_path(module, 'prepcar')
    # A missing image is prepcar's to report, in check mode too: it then makes nothing.
    if not (module.params['force'] or image_is_newer(image, upload)):
        module.exit_json(**result)
    if module.check_mode and os.path.exists(image):
        result['changed'] = True
        module.exit_json(**result)

    # prepcar takes no "--": a relative name that begins with a dash is given from "./".
    args = [program, os.path.join(os.curdir, name) if name.startswith('-') else name]
    rc, out, err = run_program(module, args)
    if rc != 0:
        fail_with_message(module, args, rc, out, err, upload=upload)
    result['changed'] = True
    figures = out.split()
    if len(figures) == 2 and all(figure.lstrip('-').isdigit() for figure in figures):
        result['groups'], result['sum'] = int(figures[0]), int(figures[1])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
