# -*- coding: utf-8 -*-
# Copyright: 2026 KOBRAX node tools maintainers <sysop@kobrax.invalid>
# What every module of the collection says of the program it runs.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  executable:
    description:
      - The path of the program on the managed host (the one the module is named
        after). By default it is looked for on the PATH.
    type: path
notes:
  - The managed host needs Python 3 and the program (Debian package
    C(kobrax-node-tools)), nothing else.
'''
