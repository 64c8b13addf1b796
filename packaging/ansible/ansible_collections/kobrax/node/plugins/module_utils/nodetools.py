# -*- coding: utf-8 -*-
# Copyright: 2026 KOBRAX node tools maintainers <sysop@kobrax.invalid>
# Running the node tools from the collection's modules: the program found, its texts
# read as UTF-8 and a failure reported in the program's own words.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import subprocess

# The programs' messages are UTF-8 under this locale whatever the managed host's own
# (every Debian system has it).
PROGRAM_ENVIRONMENT = {'LC_ALL': 'C.UTF-8'}


def program_path(module, name):
    """The module's executable option, or NAME as found on the managed host's PATH."""
    given = module.params.get('executable')
    if given:
        return given
    return module.get_bin_path(name, required=True)


def run_program(module, args, data=None):
    """(status, standard output, standard error) of ARGS, with the text DATA on standard
    input. Not AnsibleModule.run_command: a program that refuses its command line ends
    before it reads its input, and run_command would then report the broken pipe in
    place of the program's message; communicate() lets the pipe go."""
    environment = dict(os.environ, **PROGRAM_ENVIRONMENT)
    try:
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL if data is None else subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    except OSError as error:
        module.fail_json(msg='%s: %s' % (args[0], error.strerror), rc=error.errno, cmd=args)
    out, err = process.communicate(None if data is None else data.encode('utf-8'))
    return process.returncode, out.decode('utf-8', 'replace'), err.decode('utf-8', 'replace')


def fail_with_message(module, args, rc, out, err, **result):
    """Ends the task as failed, with the program's message as the task's (prepcar says
    some on standard output)."""
    message = err.strip() or out.strip() or '%s: stato di uscita %d' % (args[0], rc)
    module.fail_json(msg=message, rc=rc, stdout=out, stderr=err, cmd=args, **result)
