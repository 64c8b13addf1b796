"""The modules' cases one by one, in a table: each case a task of one playbook, on an
image (and upload file) of its own, run once; then each task's result and the case's
files checked against what the table says."""

import fcntl
import json
import os
import subprocess

from hermetic import Checks, folder_state

HERE = os.path.dirname(os.path.abspath(__file__))
CALLBACKS = os.path.join(HERE, 'callback')

# name, module, its options (the case's image is added as "image" unless given), the
# task's keywords, what the case's folder holds before (the sample image unless said),
# what is expected.
CASES = [
    ('reads only', 'confnodo', {}, {}, 'image',
     {'changed': False, 'config_is_image': True, 'untouched': True}),
    ('a number through a template', 'confnodo', {'settings': {'port1.baud': '{{ baud }}'}}, {}, 'image',
     {'changed': True, 'image': {'port1.baud': 4800}, 'config_is_image': True, 'changes': {
         'port1.baud': {'old': 1200, 'new': 4800}}}),
    ('a flag as a YAML boolean', 'confnodo', {'settings': {'port3.kiss': True, 'transparent1': 'IR3AB'}}, {},
     'image', {'changed': True, 'image': {'port3.kiss': True, 'transparent1': 'IR3AB'}}),
    ('a name that does not exist', 'confnodo', {'settings': {'port1.bauds': 4800}}, {}, 'image',
     {'failed': True, 'rc': 2, 'message': 'forse port1.baud?', 'untouched': True}),
    ('a flag as the text SI', 'confnodo', {'settings': {'port3.kiss': 'SI'}}, {}, 'image',
     {'failed': True, 'rc': 1, 'message': 'port3.kiss = SI', 'untouched': True}),
    ('an empty text, the image\'s own', 'confnodo', {'settings': {'transparent1': ''}}, {}, 'image',
     {'changed': False, 'untouched': True}),
    ('nothing after the colon (null)', 'confnodo', {'settings': {'transparent1': None}}, {}, 'image',
     {'failed': True, 'rc': 1, 'message': 'transparent1', 'untouched': True}),
    ('a check of the port grid', 'confnodo', {'settings': {'port1.kiss': True, 'port2.kiss': True}}, {}, 'image',
     {'failed': True, 'rc': 1, 'message': 'KISS', 'untouched': True}),
    ('no image', 'confnodo', {'settings': {'alias': 'NODO'}}, {}, 'nothing',
     {'failed': True, 'rc': 66, 'message': 'Non trovato file', 'untouched': True}),
    ('a program that is not there', 'confnodo', {'executable': '/nonexistent/confnodo'}, {}, 'image',
     {'failed': True, 'message': '/nonexistent/confnodo', 'untouched': True}),
    ('an editor open on the image, check mode', 'confnodo', {'settings': {'alias': 'NODO'}},
     {'check_mode': True}, 'locked image',
     {'failed': True, 'rc': 75, 'message': 'in modifica', 'untouched': True}),
    ('no backup asked for', 'confnodo', {'settings': {'alias': 'NODO'}}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG']}),
    ('backup: true', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': True}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.IMG~'], 'backup_is_sample': 'VRKNODE1.IMG~'}),
    ('backup: numbered', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': 'numbered'}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.IMG.~1~'], 'backup_is_sample': 'VRKNODE1.IMG.~1~'}),
    ('backup: numbered, one there', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': 'numbered'}, {},
     'image and a numbered backup',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.IMG.~1~', 'VRKNODE1.IMG.~2~'],
      'backup_is_sample': 'VRKNODE1.IMG.~2~'}),
    ('backup: none', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': 'none'}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG']}),
    # confnodo ends before it reads the settings: its message all the same, no broken pipe
    # (settings longer than a pipe holds, so that the write is sure to meet the end).
    ('backup: a word no control has', 'confnodo', {'settings': {'alias': 'N' * 70000}, 'backup': 'sometimes'}, {},
     'image', {'failed': True, 'rc': 2, 'message': 'sometimes', 'untouched': True}),
    # The lines the store would write, as confnodo writes them (upper-cased, cut at the blank).
    ('check mode and diff', 'confnodo', {'settings': {'call': 'iw2 x', 'port1.txdelay': 30}},
     {'check_mode': True, 'diff': True}, 'image',
     {'changed': True, 'untouched': True, 'diff': ('call = IK0KBX\nport1.txdelay = 25\n',
                                                   'call = IW2\nport1.txdelay = 30\n'),
      'config': {'call': 'IW2', 'port1.txdelay': 30}}),
    ('diff of a store', 'confnodo', {'settings': {'call': 'iw2 x'}}, {'diff': True}, 'image',
     {'changed': True, 'diff': ('call = IK0KBX\n', 'call = IW2\n'), 'image': {'call': 'IW2'}}),

    ('no upload file yet, check mode', 'prepcar', {}, {'check_mode': True}, 'image',
     {'changed': True, 'untouched': True}),
    ('no upload file yet', 'prepcar', {}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.UPL'], 'returned': ('groups', 'sum')}),
    ('an upload file newer than the image', 'prepcar', {}, {}, 'image and upload',
     {'changed': False, 'untouched': True}),
    ('force', 'prepcar', {'force': True}, {}, 'image and upload', {'changed': True}),
    ('an older image moved back into place', 'prepcar', {}, {}, 'upload and an older image moved back',
     {'changed': True}),
    ('an image whose name does not end in .IMG', 'prepcar', {'image': 'nodo.img'}, {}, 'image',
     {'failed': True, 'message': '.IMG', 'untouched': True}),
    ('no image, check mode', 'prepcar', {}, {'check_mode': True}, 'nothing',
     {'failed': True, 'rc': 21, 'message': 'non è stato trovato', 'untouched': True}),
]


class Case:
    def __init__(self, work, number, row, bin_dir):
        self.name, self.module, self.options, self.keywords, self.before, self.expected = row
        self.bin_dir = bin_dir
        self.dir = os.path.join(work, 'cases', '%02d' % number)
        os.makedirs(self.dir)
        self.image = os.path.join(self.dir, 'VRKNODE1.IMG')
        self.lock = None
        if self.before != 'nothing':
            self.program('kobrax-mkimage', self.image)
            with open(self.image, 'rb') as f:
                self.sample = f.read()
        if 'upload' in self.before:
            self.program('prepcar', self.image[:-len('.IMG')])
        if self.before == 'upload and an older image moved back':
            older = os.path.join(self.dir, 'OLD.IMG')
            self.program('kobrax-mkimage', older)
            os.utime(older, (1e9, 1e9))  # 2001: far older than the upload file
            os.rename(older, self.image)
        if self.before == 'image and a numbered backup':
            with open(self.image + '.~1~', 'wb') as f:
                f.write(b'an older state')
        if self.before == 'locked image':  # as an editor holds it
            self.lock = open(self.image, 'rb')
            fcntl.flock(self.lock, fcntl.LOCK_EX)

    def program(self, name, *args):
        return subprocess.run([os.path.join(self.bin_dir, name)] + list(args), check=True,
                              capture_output=True, text=True, encoding='utf-8').stdout

    def configuration(self):
        return json.loads(self.program('confnodo', '--show', '--json', '--image', self.image))

    def files(self):
        return folder_state(self.dir)

    def task(self):
        options = dict(self.options)
        options['image'] = os.path.join(self.dir, options.get('image', 'VRKNODE1.IMG'))
        if self.module == 'confnodo' and 'executable' not in options:
            options['executable'] = os.path.join(self.bin_dir, 'confnodo')
        task = {'name': self.name, 'kobrax.node.' + self.module: options, 'ignore_errors': True}
        task.update(self.keywords)
        return task

    def check(self, checks, result, before):
        what = '%s (%s)' % (self.name, self.module)
        if self.lock:
            self.lock.close()
        if result is None:
            checks.fail(what + ': no result')
            return
        expected = self.expected
        failed = expected.get('failed', False)
        checks.equal(what + ': failed', failed, bool(result.get('failed')), result.get('msg', ''))
        if not failed:
            checks.equal(what + ': changed', expected['changed'], result.get('changed'))
        for key in ('rc',):
            if key in expected:
                checks.equal(what + ': ' + key, expected[key], result.get(key))
        if 'message' in expected:
            checks.contains(what + ': the message', expected['message'], str(result.get('msg', '')))
        if expected.get('untouched'):
            checks.true(what + ': its files were written', self.files() == before)
        if 'files' in expected:
            checks.equal(what + ': its files', expected['files'], sorted(self.files()))
        if expected.get('config_is_image'):
            checks.equal(what + ': the configuration returned', self.configuration(), result.get('config'))
        for name, value in expected.get('image', {}).items():
            checks.equal('%s: the image\'s %s' % (what, name), value, self.configuration().get(name))
        for name, value in expected.get('config', {}).items():
            checks.equal('%s: %s returned' % (what, name), value, result.get('config', {}).get(name))
        if 'changes' in expected:
            checks.equal(what + ': the changes', expected['changes'], result.get('changes'))
        if 'diff' in expected:
            diff = result.get('diff', {})
            checks.equal(what + ': diff, before', expected['diff'][0], diff.get('before'))
            checks.equal(what + ': diff, after', expected['diff'][1], diff.get('after'))
        if 'backup_is_sample' in expected:
            with open(os.path.join(self.dir, expected['backup_is_sample']), 'rb') as f:
                checks.true(what + ': the backup is not the image as it was', f.read() == self.sample)
        for key in expected.get('returned', ()):
            checks.true('%s: %s returned as a number' % (what, key), isinstance(result.get(key), int),
                        repr(result.get(key)))


def run_cases(env, bin_dir):
    checks = Checks('modules')
    cases = [Case(env.work, number, row, bin_dir) for number, row in enumerate(CASES, 1)]
    before = [case.files() for case in cases]
    playbook = os.path.join(env.work, 'cases.yml')
    with open(playbook, 'w', encoding='utf-8') as f:
        json.dump([{'name': 'The modules\' cases', 'hosts': 'localhost', 'gather_facts': False,
                    'vars': {'baud': 4800, 'ansible_python_interpreter': '{{ ansible_playbook_python }}'},
                    'tasks': [case.task() for case in cases]}], f, indent=1)
    result = env.run(['ansible-playbook', '-i', 'localhost,', '-c', 'local', playbook],
                     extra={'ANSIBLE_STDOUT_CALLBACK': 'record', 'ANSIBLE_CALLBACK_PLUGINS': CALLBACKS})
    with open(os.path.join(env.work, 'cases.log'), 'w', encoding='utf-8') as log:
        log.write('status %d\n%s\n%s' % (result.returncode, result.stdout, result.stderr))
    try:
        report = json.loads(result.stdout)
    except ValueError:
        checks.fail('no JSON report from ansible-playbook', result.stdout + result.stderr)
        report = {'tasks': []}
    results = {entry['name']: entry['hosts'].get('localhost') for entry in report['tasks']}
    for case, state in zip(cases, before):
        case.check(checks, results.get(case.name), state)
    return checks.finish()
