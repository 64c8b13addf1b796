# -*- coding: utf-8 -*-
# Copyright: 2026 KOBRAX node tools maintainers <sysop@kobrax.invalid>
# The node's password key digits kept out of what Ansible shows and logs: masked in the
# module's results, its diff, its messages, the options it echoes back and the line it
# logs on the managed host. One digit each, they cannot be Ansible's no_log values
# (every number and text holding that digit would be masked with them).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import re

from ansible.module_utils.basic import AnsibleModule

KEY_NAMES = ('key1', 'key2', 'key3', 'key4', 'key5')
MASK = '********'
# "key1 = VALUE" in confnodo's messages and --show lines, up to the ": " of the reason.
SHOWN_KEY = re.compile(r'\b(key[1-5]) = [^\n]*?(?=: |\n|$)')


def masked_settings(settings):
    if not isinstance(settings, dict):
        return settings
    return dict((name, MASK if name in KEY_NAMES else value) for name, value in settings.items())


def masked_params(params):
    params = dict(params)
    params['settings'] = masked_settings(params.get('settings'))
    return params


class KeyDigits:
    """What the module returns, with the key digits masked unless the task shows them."""

    def __init__(self, shown):
        self.shown = shown

    def config(self, config):
        return config if self.shown else masked_settings(config)

    def changes(self, changes):
        if self.shown:
            return changes
        return dict((name, dict(old=MASK, new=MASK) if name in KEY_NAMES else change)
                    for name, change in changes.items())

    def text(self, text):
        """confnodo's messages and --show lines: "keyN = VALUE" with VALUE masked."""
        return text if self.shown else SHOWN_KEY.sub(r'\1 = ' + MASK, text)


class KeyModule(AnsibleModule):
    """An AnsibleModule whose settings' key digits never leave it: masked in the options
    echoed back (-v shows them as "invocation") and in the line logged on the managed
    host, on every path out, Ansible's own refusals of the options too."""

    def _log_invocation(self):
        params = self.params
        self.params = masked_params(params)
        try:
            super(KeyModule, self)._log_invocation()
        finally:
            self.params = params

    def _return_formatted(self, kwargs):
        kwargs.setdefault('invocation', {'module_args': masked_params(self.params)})
        return super(KeyModule, self)._return_formatted(kwargs)


def key_settings(module, key):
    """key1 ... key5 from the five digits of the key option."""
    if not re.match(r'^[0-9]{5}$', key):
        module.fail_json(msg='key: servono 5 cifre, da 0 a 9 (la prima è key1)')
    return dict(zip(KEY_NAMES, (int(digit) for digit in key)))
