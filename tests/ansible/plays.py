"""The runs of tests/ansible/site.yml a sysop makes, one after the other, against the
hosts of one case, each run checked on the images and upload files themselves."""

import json
import os
import re
import shutil
import subprocess

from hermetic import Checks, folder_state
from modulecases import KEY_NAMES, MASK, masked

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = os.path.join(HERE, 'site.yml')
CALLBACKS = os.path.join(HERE, 'callback')  # record: the results as JSON
CONFNODO_TASK = 'The configuration inside the image'
PREPCAR_TASK = 'The upload file, when the image is newer'
COMMON_SETTINGS = {'port1.frack': 500}
# Each node's own settings, all of them different from the sample image's values; the
# hosts marked keep a backup of the image.
OWN_SETTINGS = {
    'n1': ({'alias': 'NODO1', 'port1.baud': 4800}, True),
    'n2': ({'call': 'IW2B', 'port3.kiss': True, 'transparent1': 'IR3AB'}, False),
    'n3': ({'port2.txdelay': 30, 'key1': 9}, False),
    'n4': ({'alias': 'NODO4', 'port4.kiss': True, 'transparent2': 'IR4CD'}, True),
}
# A later change, seen first by --check and --diff, then stored.
LATER = ('port1.txdelay', 25, 35)
# A key digit in the clear, in Ansible's JSON or in a --show line.
KEY_SHOWN = re.compile(r'key[1-5]"?(?::| =) \d')
# A value confnodo refuses, and the words of its refusal.
REFUSED = ('port1.maxframe', 300, 'port1.maxframe = 300: può solo essere da 0 a 255')


class Host:
    def __init__(self, name, connection, work, bin_dir, over_ssh=False):
        self.name = name
        self.dir = os.path.join(work, 'hosts', name)
        os.makedirs(self.dir)
        self.image = os.path.join(self.dir, 'VRKNODE1.IMG')
        self.upload = os.path.join(self.dir, 'VRKNODE1.UPL')
        self.bin_dir = bin_dir
        subprocess.run([os.path.join(bin_dir, 'kobrax-mkimage'), self.image, '--call', 'IK0' + name.upper()],
                       check=True, capture_output=True)
        with open(self.image, 'rb') as image:
            self.fresh = image.read()
        self.settings, self.backup = OWN_SETTINGS[name]
        self.settings = dict(self.settings)
        self.vars = dict(connection, image=self.image, backup=self.backup)
        if over_ssh:  # the remote PATH is the login's own: the programs named
            self.vars.update(confnodo=os.path.join(bin_dir, 'confnodo'),
                             prepcar=os.path.join(bin_dir, 'prepcar'))

    def configuration(self):
        shown = subprocess.run([os.path.join(self.bin_dir, 'confnodo'), '--show', '--json', '--image', self.image],
                               check=True, capture_output=True, text=True, encoding='utf-8')
        return json.loads(shown.stdout)

    def files(self):
        return folder_state(self.dir)


class Plays:
    def __init__(self, env, hosts, checks):
        self.env = env
        self.hosts = hosts
        self.checks = checks
        self.runs = 0

    def inventory(self):
        path = os.path.join(self.env.work, 'inventory%d.yml' % self.runs)
        nodes = {h.name: dict(h.vars, node_settings=h.settings) for h in self.hosts}
        with open(path, 'w', encoding='utf-8') as f:
            json.dump({'nodes': {'hosts': nodes, 'vars': {
                'common_settings': COMMON_SETTINGS,
                'ansible_python_interpreter': '{{ ansible_playbook_python }}'}}}, f, indent=1)
        return path

    def play(self, what, *options, callback='record', extra=None):
        """One run of the playbook: its JSON report (None with another callback) and output."""
        self.runs += 1
        args = ['ansible-playbook', '-i', self.inventory(), SITE] + list(options)
        result = self.env.run(args, extra=dict(extra or {}, ANSIBLE_STDOUT_CALLBACK=callback,
                                                ANSIBLE_CALLBACK_PLUGINS=CALLBACKS))
        with open(os.path.join(self.env.work, 'run%d.log' % self.runs), 'w', encoding='utf-8') as log:
            log.write('%s: %s\nstatus %d\n%s\n%s' % (what, ' '.join(args), result.returncode, result.stdout, result.stderr))
        if callback != 'record':
            return None, result
        try:
            return json.loads(result.stdout), result
        except ValueError:
            self.checks.fail(what + ': no JSON report from ansible-playbook', result.stdout + result.stderr)
            return None, result

    def task(self, report, task, host):
        for entry in (report or {}).get('tasks', []):
            if entry['name'] == task and host.name in entry['hosts']:
                return entry['hosts'][host.name]
        return None

    def expect_changed(self, what, report, task, changed_hosts):
        for host in self.hosts:
            result = self.task(report, task, host)
            if result is None:
                self.checks.fail('%s: %s: no result of "%s"' % (what, host.name, task))
                continue
            self.checks.equal('%s: %s: failed' % (what, host.name), False, result.get('failed', False),
                              result.get('msg', ''))
            self.checks.equal('%s: %s: "%s" changed' % (what, host.name, task), host in changed_hosts,
                              result.get('changed'))

    def expect_untouched(self, what, before):
        for host in self.hosts:
            self.checks.true('%s: %s: the files were written (names, bytes or times differ)'
                             % (what, host.name), host.files() == before[host.name])


def expected_configuration(host, fresh):
    expected = dict(fresh)
    expected.update(COMMON_SETTINGS)
    expected.update(host.settings)
    return expected


def run_all(env, hosts, case):
    checks = Checks(case)
    plays = Plays(env, hosts, checks)
    fresh = {h.name: h.configuration() for h in hosts}

    # The first run changes every host: the image holds the settings, the module says so
    # and returns what the image holds, the upload file is made; a backup where asked.
    report, result = plays.play('first run')
    checks.equal('first run: status', 0, result.returncode, result.stderr)
    plays.expect_changed('first run', report, CONFNODO_TASK, hosts)
    plays.expect_changed('first run', report, PREPCAR_TASK, hosts)
    for host in hosts:
        now = host.configuration()
        checks.equal('first run: %s: the image' % host.name, expected_configuration(host, fresh[host.name]), now)
        module = plays.task(report, CONFNODO_TASK, host) or {}
        checks.equal('first run: %s: the configuration returned' % host.name, masked(now), module.get('config'))
        checks.equal('first run: %s: the changes reported' % host.name,
                     {name: {'old': MASK, 'new': MASK} if name in KEY_NAMES else
                      {'old': fresh[host.name][name], 'new': value}
                      for name, value in dict(COMMON_SETTINGS, **host.settings).items()},
                     module.get('changes'))
        checks.true('first run: %s: no upload file' % host.name, os.path.isfile(host.upload))
        backup = host.image + '~'
        if host.backup:
            checks.true('first run: %s: no backup' % host.name, os.path.isfile(backup))
            if os.path.isfile(backup):
                with open(backup, 'rb') as f:
                    checks.true('first run: %s: the backup is not the image as it was' % host.name,
                                f.read() == host.fresh)
        else:
            checks.true('first run: %s: a backup that was not asked for' % host.name, not os.path.exists(backup))

    # The second changes nothing and writes nothing.
    stored = {h.name: h.files() for h in hosts}
    report, result = plays.play('second run')
    checks.equal('second run: status', 0, result.returncode, result.stderr)
    plays.expect_changed('second run', report, CONFNODO_TASK, [])
    plays.expect_changed('second run', report, PREPCAR_TASK, [])
    for host in hosts:
        checks.equal('second run: %s: changed tasks' % host.name, 0, (report or {}).get('stats', {}).get(
            host.name, {}).get('changed'))
    plays.expect_untouched('second run', stored)

    # A later change to the last host: --check says so, returns the configuration it
    # would store, and writes nothing.
    later = hosts[-1]
    name, old, new = LATER
    later.settings[name] = new
    report, result = plays.play('--check', '--check')
    checks.equal('--check: status', 0, result.returncode, result.stderr)
    plays.expect_changed('--check', report, CONFNODO_TASK, [later])
    module = plays.task(report, CONFNODO_TASK, later) or {}
    checks.equal('--check: %s: the configuration it would store' % later.name, new,
                 module.get('config', {}).get(name))
    checks.equal('--check: %s: the change it would make' % later.name, {name: {'old': old, 'new': new}},
                 module.get('changes'))
    plays.expect_untouched('--check', stored)

    # --check --diff -vvv as the sysop reads it: the names' lines before and after, and
    # no key digit in the results and the options shown (-vvv shows them as
    # "module_args") nor in Ansible's log (n3's key1 is in its settings); with show_key
    # they are there.
    log = os.path.join(env.work, 'ansible.log')
    _, result = plays.play('--check --diff -vvv', '--check', '--diff', '-vvv', callback='default',
                           extra={'ANSIBLE_LOG_PATH': log})
    checks.equal('--check --diff -vvv: status', 0, result.returncode, result.stderr)
    for line in ('-%s = %s' % (name, old), '+%s = %s' % (name, new)):
        checks.contains('--check --diff -vvv: the output', '\n' + line + '\n', result.stdout)
    with open(log, encoding='utf-8') as f:
        logged = f.read()
    for where, text in (('the output', result.stdout), ('the log', logged)):
        checks.contains('--check --diff -vvv: %s: the configuration' % where, '"key1": "%s"' % MASK, text)
        checks.contains('--check --diff -vvv: %s: the options' % where, '"module_args"', text)
        checks.true('--check --diff -vvv: %s: a key digit in the clear' % where,
                    not KEY_SHOWN.search(text), ' '.join(KEY_SHOWN.findall(text)))
    plays.expect_untouched('--check --diff -vvv', stored)
    _, result = plays.play('show_key', '--check', '-v', '-e', 'show_key=true', callback='default')
    checks.equal('show_key: status', 0, result.returncode, result.stderr)
    checks.contains('show_key: the output', '"key1": %d' % later.configuration()['key1'], result.stdout)

    # --diff stores it: the diff in the module's result, the upload file made again.
    report, result = plays.play('--diff', '--diff')
    checks.equal('--diff: status', 0, result.returncode, result.stderr)
    plays.expect_changed('--diff', report, CONFNODO_TASK, [later])
    plays.expect_changed('--diff', report, PREPCAR_TASK, [later])
    diff = (plays.task(report, CONFNODO_TASK, later) or {}).get('diff', {})
    checks.equal('--diff: %s: before' % later.name, '%s = %s\n' % (name, old), diff.get('before'))
    checks.equal('--diff: %s: after' % later.name, '%s = %s\n' % (name, new), diff.get('after'))
    checks.equal('--diff: %s: the image' % later.name, new, later.configuration().get(name))
    for host in hosts:
        if host is not later:
            checks.true('--diff: %s was written' % host.name, host.files() == stored[host.name])

    # A value refused fails its host alone, with confnodo's words, and leaves its image
    # as it was; another host's change is still made.
    refused = hosts[1] if len(hosts) > 1 else hosts[0]
    refused.settings[REFUSED[0]] = REFUSED[1]
    others = [h for h in hosts if h is not refused]
    if others:
        others[0].settings['port2.txdelay'] = 40
    before = refused.files()
    report, result = plays.play('refused')
    checks.equal('refused: status (a host failed)', 2, result.returncode, result.stderr)
    failed = plays.task(report, CONFNODO_TASK, refused) or {}
    checks.equal('refused: %s: failed' % refused.name, True, failed.get('failed'))
    checks.contains('refused: %s: the message' % refused.name, REFUSED[2], failed.get('msg', ''))
    checks.equal('refused: %s: its files' % refused.name, before, refused.files())
    checks.equal('refused: %s: the upload task ran' % refused.name, None, plays.task(report, PREPCAR_TASK, refused))
    stats = (report or {}).get('stats', {})
    for host in hosts:
        checks.equal('refused: %s: failures' % host.name, 1 if host is refused else 0,
                     stats.get(host.name, {}).get('failures'))
    if others:
        result = plays.task(report, CONFNODO_TASK, others[0]) or {}
        checks.equal('refused: %s: changed beside the refusal' % others[0].name, True, result.get('changed'))
        checks.equal('refused: %s: the image' % others[0].name, 40, others[0].configuration().get('port2.txdelay'))

    leftovers = [p for p in os.listdir(os.path.join(env.tmp, 'remote')) if p.startswith('ansible-tmp')] \
        if os.path.isdir(os.path.join(env.tmp, 'remote')) else []
    checks.equal('temporary folders left by the modules', [], leftovers)
    shutil.rmtree(env.tmp, ignore_errors=True)
    return checks.finish()
