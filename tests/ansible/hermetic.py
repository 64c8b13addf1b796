"""Ansible run as if nothing of the caller's were there: its own home, configuration,
temporary directories and collections path in the test's directory, a UTF-8 locale
(Ansible refuses any other), no colours, no retry files; the checks that collect the
test's findings; what a folder holds, to tell whether anything was written."""

import os
import subprocess
import sys


def folder_state(folder):
    """Every file of FOLDER by name: its bytes and its modification time."""
    state = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, 'rb') as f:
            state[name] = (f.read(), os.stat(path).st_mtime_ns)
    return state


class Checks:
    def __init__(self, case):
        self.case = case
        self.failures = 0

    def fail(self, what, detail=''):
        self.failures += 1
        print('FAIL: %s%s' % (what, ('\n' + detail.rstrip()) if detail else ''), file=sys.stderr)

    def equal(self, what, expected, actual, detail=''):
        if expected != actual:
            self.fail('%s: expected %r, got %r' % (what, expected, actual), detail)

    def true(self, what, value, detail=''):
        if not value:
            self.fail(what, detail)

    def contains(self, what, needle, haystack):
        if needle not in haystack:
            self.fail('%s: %r not found' % (what, needle), haystack[-3000:])

    def lacks(self, what, needle, haystack):
        if needle in haystack:
            self.fail('%s: %r found' % (what, needle), haystack[-3000:])

    def finish(self):
        if self.failures:
            print('%s: %d failure(s)' % (self.case, self.failures), file=sys.stderr)
            return 1
        print('%s: ok' % self.case)
        return 0


class Environment:
    def __init__(self, work, collections, bin_dir=None):
        self.work = work
        self.collections = collections
        self.home = os.path.join(work, 'home')
        self.tmp = os.path.join(work, 'tmp')
        for path in (self.home, self.tmp):
            os.makedirs(path, exist_ok=True)
        self.config = os.path.join(work, 'ansible.cfg')
        with open(self.config, 'w', encoding='utf-8') as config:
            config.write('[defaults]\n')
        # The programs under test first; then only the system's own folders.
        folders = ([bin_dir] if bin_dir else []) + ['/usr/local/bin', '/usr/bin', '/bin']
        self.path = ':'.join(folders)
        self.ssh_args = None  # the ssh client's options, when a case reaches a host over SSH

    def variables(self):
        return {
            'PATH': self.path,
            'HOME': self.home,
            'TMPDIR': self.tmp,
            'LC_ALL': 'C.UTF-8',
            'PYTHONDONTWRITEBYTECODE': '1',  # the callback and the collection are in the source tree
            'ANSIBLE_CONFIG': self.config,
            'ANSIBLE_HOME': os.path.join(self.work, 'ansible-home'),
            'ANSIBLE_LOCAL_TEMP': os.path.join(self.tmp, 'local'),
            'ANSIBLE_REMOTE_TEMP': os.path.join(self.tmp, 'remote'),
            'ANSIBLE_COLLECTIONS_PATH': self.collections,
            'ANSIBLE_COLLECTIONS_SCAN_SYS_PATH': 'false',
            'ANSIBLE_GALAXY_CACHE_DIR': os.path.join(self.work, 'galaxy-cache'),
            'ANSIBLE_SSH_CONTROL_PATH_DIR': os.path.join(self.work, 'cp'),
            'ANSIBLE_PERSISTENT_CONTROL_PATH_DIR': os.path.join(self.work, 'pc'),
            'ANSIBLE_RETRY_FILES_ENABLED': 'false',
            'ANSIBLE_NOCOLOR': '1',
            'ANSIBLE_FORCE_COLOR': '0',
            'ANSIBLE_LOCALHOST_WARNING': 'false',
            'ANSIBLE_INVENTORY_UNPARSED_WARNING': 'false',
            'ANSIBLE_DEPRECATION_WARNINGS': 'false',
            'ANSIBLE_SYSTEM_WARNINGS': 'false',
        }

    def run(self, args, extra=None, stdin=None, cwd=None):
        variables = self.variables()
        if self.ssh_args:
            variables['ANSIBLE_SSH_ARGS'] = self.ssh_args
        variables.update(extra or {})
        return subprocess.run(args, env=variables, cwd=cwd or self.work, input=stdin,
                              capture_output=True, text=True, encoding='utf-8', errors='replace',
                              timeout=300)
